// Sign-in, passwords, SMS codes and the profile, over HTTP against a real server.
#include <sys/stat.h>
#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "Harness.h"
#include "server/Crypto.h"

namespace streettest {
namespace {

// Drives a running server through the account routes and checks code() and msg() of each reply. A
// test usually signs in with login(phone(n)) and carries the returned id and token into later
// requests; an SMS code has to be requested before lastCode can hand it over. Tests that need
// other settings replace the server member with the result of start(options), and accounts, tokens
// and SMS counters outlast that swap. A password change or reset replaces the token, so the order
// of steps inside a test matters.
class ServerAccount : public ServerTest {};

// Password fields carry an upper-case hex MD5 digest, not the typed text. A raw "abc123" is
// refused as badly formed further down.
std::string md5(const std::string& s) {
    return server::md5UpperHex(s);
}

// Signing in by SMS registers an unknown phone and finds the same account the next time, so the id
// stays equal for one phone and differs between two.
TEST_P(ServerAccount, SmsLoginCreatesTheAccountOnceWithEveryLoginMember) {
    User first = server->login(phone(1));
    ASSERT_FALSE(first.id.empty());
    User again = server->login(phone(1));
    EXPECT_EQ(again.id, first.id);
    User other = server->login(phone(2));
    EXPECT_NE(other.id, first.id);

    // The exchange is done by hand here because the whole data object is needed, not just the User
    // that login returns.
    server->get(path("/account/sms", {{"phone", phone(1)}}));
    Reply r = server->post("/account/sms/login",
                           {{"code", server->lastCode(phone(1))}, {"phone", phone(1)}});
    ASSERT_EQ(r.code(), 200);
    const json& d = r.data();
    // contains() is also true for a member whose value is null, so password passes here and is
    // checked to be null below.
    for (const char* m :
         {"accountId", "token", "avatar", "phone", "password", "userName", "birthday", "skin",
          "age", "gender", "mapStatus", "updateStatus", "hasPassword"})
        EXPECT_TRUE(d.contains(m)) << m;
    EXPECT_TRUE(d["accountId"].is_string());
    EXPECT_TRUE(d["password"].is_null());
    // The account was made by SMS and has not been given a password yet.
    EXPECT_EQ(d["hasPassword"], false);
    EXPECT_EQ(d["mapStatus"], true);
    EXPECT_EQ(d["updateStatus"], false);
    EXPECT_EQ(d["phone"], phone(1));
}

// One code is taken through refused tries, a success and a replay, then a second code is used up
// by wrong tries alone.
TEST_P(ServerAccount, WrongReusedAndExhaustedCodesAreRefused) {
    std::string p = phone(1);
    ASSERT_EQ(server->get(path("/account/sms", {{"phone", p}})).code(), 200);
    std::string code = server->lastCode(p);
    ASSERT_EQ(code.size(), 6u);
    // Picks a value that is sure to differ from the real code: "000000", or "111111" if the code
    // happens to be "000000".
    std::string wrong = code == "000000" ? "111111" : "000000";
    struct Case {
        json body;
        const char* msg;
    };
    // Only the first three rows name the phone that owns the code, so it stays under the limit of
    // five wrong tries. A code that is too short or sent as a number counts as wrong. The right
    // digits with phone(2), which asked for no code in this test, are answered as expired rather
    // than wrong.
    const Case cases[] = {
        {{{"code", wrong}, {"phone", p}}, "验证码错误"},
        {{{"code", "12345"}, {"phone", p}}, "验证码错误"},
        {{{"code", 123456}, {"phone", p}}, "验证码错误"},
        {{{"code", code}, {"phone", phone(2)}}, "验证码已失效，请重新获取"},
        {{{"code", code}, {"phone", "12345"}}, "手机号格式不正确"},
    };
    for (const auto& c : cases) {
        Reply r = server->post("/account/sms/login", c.body);
        EXPECT_NE(r.code(), 200) << c.body.dump();
        EXPECT_EQ(r.msg(), c.msg) << c.body.dump();
    }
    // The right code still works after fewer than five wrong tries, and only once.
    EXPECT_EQ(server->post("/account/sms/login", {{"code", code}, {"phone", p}}).code(), 200);
    // The successful login used the code up, so the replay is answered as expired and not as
    // wrong.
    EXPECT_EQ(server->post("/account/sms/login", {{"code", code}, {"phone", p}}).msg(),
              "验证码已失效，请重新获取");

    // Five wrong tries kill a code.
    ASSERT_EQ(server->get(path("/account/sms", {{"phone", p}})).code(), 200);
    // The wrong value is chosen again because the new code could happen to equal the old one.
    code = server->lastCode(p);
    wrong = code == "000000" ? "111111" : "000000";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(server->post("/account/sms/login", {{"code", wrong}, {"phone", p}}).msg(),
                  "验证码错误");
    // The sixth try carries the right code and is still refused, which shows that the five
    // failures discarded the code itself.
    EXPECT_EQ(server->post("/account/sms/login", {{"code", code}, {"phone", p}}).msg(),
              "验证码已失效，请重新获取");
}

TEST_P(ServerAccount, SmsRequestsAreLimited) {
    // In turn: empty, ten digits, a leading 2, a trailing letter, and a full-width first digit
    // that looks like 1 but is a different character.
    for (const char* bad : {"", "1380000000", "23800000001", "13800000001x", "１3800000001"})
        EXPECT_EQ(server->get(path("/account/sms", {{"phone", bad}})).msg(), "手机号格式不正确")
            << bad;

    struct Case {
        const char* name;
        std::vector<std::string> options;
        // Requested in this order: all but the last must succeed, and the last must be refused
        // with msg. The list must not be empty.
        std::vector<std::string> phones;
        const char* msg;
    };
    // Each row sends one request more than its limit allows: a cap of 2 is met by three requests,
    // and a 60 second wait by two in a row. The rows use different phones, so that the per-phone
    // counts of one do not spill into another.
    const std::vector<Case> cases = {
        // First: the address counter holds every request of this test.
        {"per client address",
         {"--sms-per-ip-per-hour", "2"},
         {phone(3), phone(4), phone(5)},
         "请求过于频繁，请稍后再试"},
        {"resend within a minute",
         {"--sms-resend-seconds", "60"},
         {phone(1), phone(1)},
         "请求过于频繁，请稍后再试"},
        {"daily cap per phone",
         {"--sms-per-phone-per-day", "2"},
         {phone(2), phone(2), phone(2)},
         "今日验证码发送次数已达上限，请明天再试"},
    };
    for (const auto& c : cases) {
        // Each row gets a server started with its own limit, while the counts made by earlier rows
        // remain.
        server = start(c.options);
        // Stops before the last phone: with three phones i takes 0 and 1, and the request for
        // index 2 follows separately.
        for (size_t i = 0; i + 1 < c.phones.size(); ++i)
            EXPECT_EQ(server->get(path("/account/sms", {{"phone", c.phones[i]}})).code(), 200)
                << c.name;
        Reply last = server->get(path("/account/sms", {{"phone", c.phones.back()}}));
        EXPECT_EQ(last.code(), 429) << c.name;
        EXPECT_EQ(last.msg(), c.msg) << c.name;
    }
}

// Follows one account through setting, failing to change, and changing its password. Each success
// hands out a new token, so the test moves from u.token to fresh and then to now.
TEST_P(ServerAccount, PasswordSetChangeAndRevocation) {
    User u = server->login(phone(1));
    // First password: no old one needed.
    Reply set = server->post("/account/update/password",
                             {{"phone", u.phone}, {"password", md5("abc123")}}, u.token);
    ASSERT_EQ(set.code(), 200) << set.msg();
    std::string fresh = set.data()["token"].get<std::string>();
    // The same request is made with both tokens: setting the password revoked the one from
    // sign-in, and only the replacement is accepted.
    EXPECT_EQ(server->get(path("/friend/getFriends", {{"accountId", u.id}}), u.token).code(), 401);
    EXPECT_EQ(server->get(path("/friend/getFriends", {{"accountId", u.id}}), fresh).code(), 200);

    Reply login = server->post("/account/login", {{"phone", u.phone}, {"password", md5("abc123")}});
    ASSERT_EQ(login.code(), 200) << login.msg();
    EXPECT_EQ(login.data()["hasPassword"], true);
    EXPECT_TRUE(login.data()["password"].is_null());

    struct Case {
        json body;
        const char* msg;
    };
    // Each row differs in one field from the change that succeeds below, so that field must be the
    // cause of the refusal. A missing old password is answered like a wrong one, and phone(9) is
    // refused because the token belongs to another account.
    const Case refused[] = {
        {{{"phone", u.phone}, {"password", md5("new1")}, {"oldPassword", md5("nope")}},
         "原密码错误"},
        {{{"phone", u.phone}, {"password", md5("new1")}}, "原密码错误"},
        {{{"phone", u.phone}, {"password", "abc123"}, {"oldPassword", md5("abc123")}},
         "密码格式不正确"},
        {{{"phone", phone(9)}, {"password", md5("new1")}, {"oldPassword", md5("abc123")}},
         "无权操作"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(server->post("/account/update/password", c.body, fresh).msg(), c.msg);
    Reply change = server->post(
        "/account/update/password",
        {{"phone", u.phone}, {"password", md5("new1")}, {"oldPassword", md5("abc123")}}, fresh);
    ASSERT_EQ(change.code(), 200) << change.msg();
    // After the change the old password must stop working and the new one must work.
    EXPECT_EQ(
        server->post("/account/login", {{"phone", u.phone}, {"password", md5("abc123")}}).code(),
        400);
    EXPECT_EQ(
        server->post("/account/login", {{"phone", u.phone}, {"password", md5("new1")}}).code(),
        200);
    // Without a token and without a reset ticket nothing changes.
    EXPECT_EQ(server->post("/account/update/password", {{"phone", u.phone}, {"password", md5("x")}})
                  .code(),
              401);
    // A held token is no licence to guess the old password without end.
    std::string now = change.data()["token"].get<std::string>();
    // All five passes expect the plain refusal, so the wrong tries made before the successful
    // change must not count towards this limit.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(
            server
                ->post("/account/update/password",
                       {{"phone", u.phone}, {"password", md5("x")}, {"oldPassword", md5("g")}}, now)
                .msg(),
            "原密码错误");
    // The old password is right this time. The 429 shows that the lock holds whatever password is
    // sent.
    EXPECT_EQ(
        server
            ->post("/account/update/password",
                   {{"phone", u.phone}, {"password", md5("x")}, {"oldPassword", md5("new1")}}, now)
            .code(),
        429);
}

// An unknown phone, an account without a password and a wrong password must get the same answer,
// so a reply does not tell which phones are registered.
TEST_P(ServerAccount, PasswordLoginRefusalsAreAlikeAndLockAfterFiveFailures) {
    User withPassword = server->login(phone(1));
    server->post("/account/update/password", {{"phone", phone(1)}, {"password", md5("abc123")}},
                 withPassword.token);
    server->login(phone(2));  // an account without a password
    // Besides comparing the answers, this list gives phone(1) its first failure, which the lock
    // check below counts on.
    const std::string cases[] = {phone(3), phone(2), phone(1)};
    std::set<std::string> answers;
    for (const auto& p : cases) {
        Reply r = server->post("/account/login", {{"phone", p}, {"password", md5("wrong")}});
        // Code and message are joined into one string, so a set that ends up with a single element
        // proves that all three answers were alike.
        answers.insert(std::to_string(r.code()) + r.msg());
    }
    EXPECT_EQ(answers, std::set<std::string>{"400账号或密码错误"});

    // Starts at 1 because phone(1) has already failed once above: that one plus four here makes
    // five.
    for (int i = 1; i < 5; ++i)
        server->post("/account/login", {{"phone", phone(1)}, {"password", md5("wrong")}});
    // Sent with the right password, so only the lock can refuse it.
    Reply locked =
        server->post("/account/login", {{"phone", phone(1)}, {"password", md5("abc123")}});
    EXPECT_EQ(locked.code(), 429);
    EXPECT_EQ(locked.msg(), "密码错误次数过多，请15分钟后再试");
    // The lock is for that phone only.
    EXPECT_EQ(server->post("/account/login", {{"phone", phone(2)}, {"password", md5("x")}}).code(),
              400);
}

// Guesses sent side by side must not each get past the lock before any failure is counted.
TEST_P(ServerAccount, ConcurrentGuessesStillStopAtFiveFailures) {
    server = start({"--argon2-mem-kib", "8192"});  // a hash slow enough for the guesses to overlap
    User u = server->login(phone(1));
    ASSERT_EQ(server
                  ->post("/account/update/password",
                         {{"phone", u.phone}, {"password", md5("abc123")}}, u.token)
                  .code(),
              200);
    // Well above the limit of five, so a server that counted failures too late would let more than
    // five guesses through.
    const int guesses = 16;
    // ready is a starting gate: each thread raises it and spins until all 16 have arrived, so the
    // posts leave close together. Both counters are atomic because the threads share them.
    std::atomic<int> ready{0}, wrong{0};
    std::vector<std::thread> pool;
    for (int i = 0; i < guesses; ++i)
        pool.emplace_back([&, i] {
            // Each thread has its own client, and builds its body before the gate, so neither a
            // shared connection nor set-up work spreads the guesses out.
            httplib::Client cl(server->url());
            cl.set_read_timeout(30);
            std::string body =
                json{{"phone", u.phone}, {"password", md5("guess" + std::to_string(i))}}.dump();
            ++ready;
            while (ready.load() < guesses) std::this_thread::yield();
            auto r = cl.Post("/account/login", body, "application/json");
            // Counts only guesses that were answered as a wrong password. Lock answers and failed
            // connections do not add to it.
            if (r && json::parse(r->body, nullptr, false).value("msg", "") == "账号或密码错误")
                ++wrong;
        });
    // The threads use locals of this test by reference, so they must finish before the count is
    // read.
    for (auto& t : pool) t.join();
    EXPECT_LE(wrong.load(), 5);
    // The right password is locked out as well, which shows that the parallel failures were added
    // up and not lost.
    EXPECT_EQ(
        server->post("/account/login", {{"phone", u.phone}, {"password", md5("abc123")}}).code(),
        429);
}

// An SMS code is traded for a reset ticket, and the ticket then stands in for both the token and
// the old password in the update request.
TEST_P(ServerAccount, ForgottenPasswordThroughASingleUseTicket) {
    User u = server->login(phone(1));
    ASSERT_EQ(server->get(path("/account/sms", {{"phone", u.phone}})).code(), 200);
    Reply check = server->post("/account/forget/password",
                               {{"checkCode", server->lastCode(u.phone)}, {"phone", u.phone}});
    ASSERT_EQ(check.code(), 200) << check.msg();
    std::string ticket = check.data()["resetTicket"].get<std::string>();

    // The ticket is real but belongs to another phone. This refusal and the next must not use it
    // up, since the same ticket has to work afterwards.
    EXPECT_NE(server
                  ->post("/account/update/password",
                         {{"phone", phone(2)}, {"password", md5("n1")}, {"resetTicket", ticket}})
                  .code(),
              200);
    EXPECT_NE(server
                  ->post("/account/update/password",
                         {{"phone", u.phone}, {"password", md5("n1")}, {"resetTicket", "forged"}})
                  .code(),
              200);
    // A stale token sent along does not get in the way of the ticket.
    Reply reset = server->post(
        "/account/update/password",
        {{"phone", u.phone}, {"password", md5("n1")}, {"resetTicket", ticket}}, "stale-token");
    ASSERT_EQ(reset.code(), 200) << reset.msg();
    // The same ticket with another new password is refused, so a ticket serves for one reset only.
    EXPECT_EQ(server
                  ->post("/account/update/password",
                         {{"phone", u.phone}, {"password", md5("n2")}, {"resetTicket", ticket}})
                  .msg(),
              "重置凭证无效或已过期，请重新验证");
    // A reset revokes the token from sign-in just as an ordinary password change does.
    EXPECT_EQ(server->get(path("/friend/getFriends", {{"accountId", u.id}}), u.token).code(), 401);
    EXPECT_EQ(server->post("/account/login", {{"phone", u.phone}, {"password", md5("n1")}}).code(),
              200);

    // The check needs an existing account, and the old GET form with secrets in the URL is gone.
    ASSERT_EQ(server->get(path("/account/sms", {{"phone", phone(3)}})).code(), 200);
    // The code is the one sent to this phone, so the refusal comes from the missing account and
    // not from the code.
    EXPECT_EQ(server
                  ->post("/account/forget/password",
                         {{"checkCode", server->lastCode(phone(3))}, {"phone", phone(3)}})
                  .msg(),
              "该手机号未注册");
    EXPECT_EQ(
        server->get(path("/account/forget/password", {{"checkCode", "123456"}, {"phone", u.phone}}))
            .status,
        404);
}

TEST_P(ServerAccount, ProfileUpdatesAreCheckedAndNullsKeepValues) {
    User u = server->login(phone(1));
    // Sends every profile field as null unless the caller overrides it; null means the stored
    // value is kept. The overrides are applied last, so a row can even replace accountId while the
    // token stays that of u.
    auto update = [&](json fields) {
        json body = {{"accountId", u.id},   {"userName", nullptr}, {"age", nullptr},
                     {"avatar", nullptr},   {"birthday", nullptr}, {"gender", nullptr},
                     {"password", nullptr}, {"skin", nullptr}};
        for (auto& [k, v] : fields.items()) body[k] = v;
        return server->post("/account/update", body, u.token);
    };
    // Stores the values that the final read compares, so a refused or null update that changed
    // them would show up there.
    ASSERT_EQ(
        update({{"age", "28"}, {"birthday", "1996.7.16"}, {"gender", "1"}, {"skin", 3}}).code(),
        200);
    struct Case {
        json fields;
        const char* msg;
    };
    // Nine Chinese characters count as 18 units, over the limit of 16. 2001 was not a leap year,
    // so 29 February does not exist. The last row names an account other than the one the token
    // belongs to.
    const std::vector<Case> refused = {
        {{{"userName", "一二三四五六七八九"}}, "昵称过长"},
        {{{"userName", "a\nb"}}, "昵称不合法"},
        {{{"userName", ""}}, "昵称不能为空"},
        {{{"userName", 12}}, "昵称不合法"},
        {{{"birthday", "1996-7-16"}}, "生日格式不正确"},
        {{{"birthday", "2001.2.29"}}, "生日格式不正确"},
        {{{"age", "-1"}}, "年龄不正确"},
        {{{"age", "x"}}, "年龄不正确"},
        {{{"gender", "2"}}, "性别不正确"},
        {{{"skin", "a"}}, "皮肤编号不正确"},
        {{{"password", md5("x")}}, "密码请通过修改密码功能设置"},
        {{{"accountId", "1"}}, "无权操作"},
    };
    for (const auto& c : refused) EXPECT_EQ(update(c.fields).msg(), c.msg) << c.fields.dump();

    // Must come after the refused rows: the name can be changed once, and this success shows that
    // the refused names did not spend that change.
    ASSERT_EQ(update({{"userName", "一二三四五六七八"}}).code(), 200);  // 16 units exactly
    EXPECT_EQ(update({{"userName", "另一个"}}).msg(), "昵称只能修改一次");
    EXPECT_EQ(update({{"userName", "一二三四五六七八"}}).code(), 200);  // unchanged is no change

    // Age, birthday, gender and skin were null in the accepted name updates since they were set,
    // and must still hold their first values.
    Reply me = server->get(path("/friend/getAccountInfo", {{"accountId", u.id}}), u.token);
    ASSERT_EQ(me.code(), 200);
    EXPECT_EQ(me.data()["userName"], "一二三四五六七八");
    EXPECT_EQ(me.data()["age"], "28");
    EXPECT_EQ(me.data()["birthday"], "1996.7.16");
    EXPECT_EQ(me.data()["gender"], "1");
    EXPECT_EQ(me.data()["skin"], 3);
    // The account view leaves the phone out even when the owner asks for it.
    EXPECT_FALSE(me.data().contains("phone"));
}

TEST_P(ServerAccount, AvatarUploadIsCheckedByContentAndServedBack) {
    User u = server->login(phone(1));
    // Only the leading signature is genuine and the rest is filler, so this file can pass only on
    // its first bytes. The explicit length makes the string hold exactly those eight bytes.
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, 'p');
    std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(100, 'j');
    struct Case {
        std::string name, bytes;
        bool ok;
    };
    // The oversized row has a valid signature and 108 + 1048576 bytes, so its size alone must be
    // the cause of refusal.
    const std::vector<Case> cases = {
        {"png", png, true},
        {"jpeg", jpeg, true},
        {"text named head.png", "hello", false},
        {"empty", "", false},
        {"png over 1 MB", png + std::string(1024 * 1024, 'x'), false},
    };
    // Keeps the URL of the last accepted upload, here the jpeg, because the rows after it are
    // refused.
    std::string lastUrl;
    for (const auto& c : cases) {
        Reply r = server->upload(c.bytes, u.token);
        EXPECT_EQ(r.code() == 200, c.ok) << c.name << ": " << r.msg();
        if (r.code() != 200) continue;
        lastUrl = r.data()["avatar"].get<std::string>();
        // rfind with position 0 tests for a prefix: the avatar must be an absolute URL on this
        // server. The prefix is then cut off to get the path to fetch.
        ASSERT_EQ(lastUrl.rfind(server->url(), 0), 0u) << lastUrl;
        auto got = httplib::Client(server->url()).Get(lastUrl.substr(server->url().size()));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->body, c.bytes) << c.name;
    }
    EXPECT_EQ(server->upload(png, "").code(), 401);
    User again = server->login(u.phone);
    Reply info = server->get(path("/friend/getAccountInfo", {{"accountId", u.id}}), again.token);
    // Still the jpeg after a new sign-in, so the refused uploads did not replace the stored
    // avatar.
    EXPECT_EQ(info.data()["avatar"], lastUrl);
}

TEST_P(ServerAccount, DevelopmentSettingsCreateTestAccounts) {
    {
        // The inner block closes the stream, so the settings are written out in full before a
        // server is started with them.
        std::ofstream f(dir + "/dev.json");
        f << json{{"testPhones", {phone(7), phone(8)}}, {"developerPassword", "dev123456"}}.dump();
    }
    server = start({"--dev-settings", dir + "/dev.json"});
    // Neither phone has signed in by SMS in this test, so the accounts can only come from the
    // settings. The file holds the password as plain text while the login sends its digest.
    for (int n : {7, 8}) {
        Reply r =
            server->post("/account/login", {{"phone", phone(n)}, {"password", md5("dev123456")}});
        EXPECT_EQ(r.code(), 200) << r.msg();
    }
    // phone(9) is not among testPhones, so the developer password does not open it.
    EXPECT_EQ(server->post("/account/login", {{"phone", phone(9)}, {"password", md5("dev123456")}})
                  .code(),
              400);
    // Without the file there is no developer password at all.
    server = start();
    EXPECT_EQ(server->post("/account/login", {{"phone", phone(9)}, {"password", md5("dev123456")}})
                  .code(),
              400);
}

TEST_P(ServerAccount, SecretFileIsPrivateAndSharedAcrossRestarts) {
    User u = server->login(phone(1));
    struct stat st {};
    ASSERT_EQ(stat((dir + "/secret").c_str(), &st), 0);
    // The mask keeps only the permission bits; 0600 lets the owner read and write and gives nobody
    // else access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    server = start();
    // A token issued before the restart is still accepted, so the new server must have kept the
    // secret instead of making another.
    EXPECT_EQ(server->get(path("/friend/getFriends", {{"accountId", u.id}}), u.token).code(), 200);
}

// A local HTTP server plays the SMS gateway, first failing and then accepting, so the test sees
// both the posted body and the effect of a failed send.
TEST_P(ServerAccount, GatewaySenderPostsTheCodeAndAFailedSendFreesTheWindow) {
    httplib::Server gateway;
    // The handler runs on the gateway's own threads, so its writes to received are guarded. status
    // is atomic because the test changes it while the gateway is running.
    std::mutex m;
    std::vector<json> received;
    std::atomic<int> status{200};
    gateway.Post("/sms", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m);
        received.push_back(json::parse(req.body, nullptr, false));
        res.status = status.load();
    });
    // Binding before the thread starts makes the port known and open by the time the server is
    // given the URL.
    int port = gateway.bind_to_any_port("127.0.0.1");
    std::thread t([&] { gateway.listen_after_bind(); });
    // An ASSERT leaves the test early, and destroying a thread that is still joinable ends the
    // whole process. This object is declared after gateway and t, so it is destroyed first and
    // joins in time. The joinable check covers the normal path, where t has already been joined.
    struct Joiner {
        httplib::Server& s;
        std::thread& t;
        ~Joiner() {
            s.stop();
            if (t.joinable()) t.join();
        }
    } joiner{gateway, t};
    // With a wait of 60 seconds, the second request below can succeed at once only if the failed
    // send did not start that wait.
    server =
        start({"--sms-outbox", "", "--sms-gateway",
               "http://127.0.0.1:" + std::to_string(port) + "/sms", "--sms-resend-seconds", "60"});

    status = 500;
    EXPECT_EQ(server->get(path("/account/sms", {{"phone", phone(1)}})).msg(),
              "验证码发送失败，请稍后再试");
    status = 200;
    Reply sent = server->get(path("/account/sms", {{"phone", phone(1)}}));
    ASSERT_EQ(sent.code(), 200) << sent.msg() << server->log();
    // Once the gateway has stopped and its thread is joined, no handler can still be writing, so
    // received is read without the lock.
    gateway.stop();
    t.join();
    // Both sends reached the gateway, the failed one included, so back() is the one that was
    // accepted.
    ASSERT_EQ(received.size(), 2u);
    const json& sms = received.back();
    EXPECT_EQ(sms["phone"], phone(1));
    EXPECT_TRUE(sms["time"].is_string());
    std::string code = sms["code"].get<std::string>();
    // Signing in with the code taken from the gateway's request shows that the posted code is the
    // one the server has stored.
    EXPECT_EQ(server->post("/account/sms/login", {{"code", code}, {"phone", phone(1)}}).code(),
              200);
}

// Runs every test above once on SQLite and once on PostgreSQL; backendName supplies the name of
// each variant.
INSTANTIATE_TEST_SUITE_P(Backends, ServerAccount,
                         testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace streettest
