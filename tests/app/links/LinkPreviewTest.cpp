// The title a pasted link's page proposes for a new block: what is read from a page, and the
// new-block editor against a local test server with good, huge, silent and looping pages.
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "../ui/AppUiFixture.h"
#include "app/links/LinkInfoPanel.h"
#include "app/links/LinkPreview.h"

namespace {

using link_preview::ResolveLocation;
using link_preview::TitleOf;

// Follows a page title from the fetched HTML to the name field of the new-block editor. The
// functions that read a title, resolve a redirect and cut a name are tested alone, from tables.
// The editor then runs against a server in the same process: OnClipBoard starts the fetch, and
// Settle runs frames until it is no longer pending, so that a test can read the name. The /hang
// page waits on a flag shared by the server and test threads, which lets a test decide when, or
// whether, the answer comes.
TEST(LinkPreviewTitle, ReadsOgTitleElseTitleDecodedAndTrimmed) {
    struct Case {
        const char* what;
        std::string html, contentType, title;
    } cases[] = {
        {"title", "<html><head><title>小熊饼干</title></head></html>", "text/html", "小熊饼干"},
        {"og:title wins",
         R"(<head><title>店铺首页</title><meta property="og:title" content="饼干礼盒"></head>)",
         "text/html", "饼干礼盒"},
        {"og:title by name, any case", R"(<meta NAME="OG:Title" content=" 礼盒 ">)", "", "礼盒"},
        {"entities", "<title>A &amp; B &lt;3&gt; &#x996D;&#24178; &quot;x&quot; &nbsp;</title>", "",
         "A & B <3> 饭干 \"x\" \xC2\xA0"},
        {"entities in og:title", R"(<meta property="og:title" content="Tom &amp; Jerry">)", "",
         "Tom & Jerry"},
        {"white space collapsed", "<title>\n  小熊\n\t 饼干  </title>", "", "小熊 饼干"},
        {"an empty og:title falls back", R"(<meta property="og:title" content=""><title>t</title>)",
         "", "t"},
        {"no title", "<html><body><h1>标题</h1></body></html>", "text/html", ""},
        {"an svg title is not the page's", "<body><svg><title>icon</title></svg></body>", "", ""},
        {"markup in a title is text", "<title><b>x</b></title>", "", "<b>x</b>"},
        {"no script runs or counts", "<script>document.title='x'</script><title>y</title>", "",
         "y"},
        {"not HTML", "<title>x</title>", "image/png", ""},
        {"gbk by header", "<title>\xD0\xA1\xD0\xDC</title>", "text/html; charset=GBK", "小熊"},
        {"gb2312 by meta", "<meta charset=\"gb2312\"><title>\xB1\xFD\xB8\xC9</title>", "text/html",
         "饼干"},
        {"bad bytes dropped",
         "<title>a\xFF\xFE"
         "b</title>",
         "text/html; charset=utf-8", "ab"},
        {"unclosed title", "<title>半截", "", "半截"},
    };
    // Titles come out as UTF-8 whatever the page used, so the GBK bytes D0 A1 D0 DC give 小熊. An
    // empty content type is read as HTML, but image/png gives no title. Trimming leaves a
    // non-breaking space, bytes C2 A0, in place, and with it the plain space before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TitleOf(c.html, c.contentType), c.title);
    }
}

TEST(LinkPreviewTitle, RedirectTargetsResolveAndOnlyWebAddressesAreFollowed) {
    struct Case {
        const char* base;
        const char* location;
        const char* to;
    } cases[] = {
        {"http://a.test/x/y?q=1", "https://b.test/z", "https://b.test/z"},
        {"http://a.test/x/y?q=1", "/z", "http://a.test/z"},
        {"http://a.test/x/y?q=1", "z", "http://a.test/x/z"},
        {"http://a.test", "z", "http://a.test/z"},
        {"http://a.test/x/y?q=1", "?r=2", "http://a.test/x/y?r=2"},
        {"https://a.test/x", "//c.test/w", "https://c.test/w"},
        {"http://a.test/x", "file:///etc/passwd", ""},
        {"http://a.test/x", "javascript:alert(1)", ""},
        {"http://a.test/x", "", ""},
    };
    // A bare z replaces the last path segment and drops the query, ?r=2 keeps the path, and a
    // leading // takes only the scheme from the base. An empty result means there is no address to
    // follow, as for file, javascript and an empty location.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " -> " + c.location);
        EXPECT_EQ(ResolveLocation(c.base, c.location), c.to);
    }
}

TEST(LinkPreviewTitle, ANameIsCutBetweenCharactersByUtf16Units) {
    struct Case {
        const char* text;
        int units;
        const char* cut;
    } cases[] = {
        {"abc", 2, "ab"}, {"饼干店", 2, "饼干"}, {"🍬🍬a", 3, "🍬"},
        {"🍬🍬a", 4, "🍬🍬"}, {"a🍬", 2, "a"},        {"", 3, ""},
    };
    // Cutting stops at the first character that doesn't fit. With 3 units the first emoji takes 2,
    // the second would reach 4, and the letter behind it is not taken although it would fit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(link_preview::CutToUnits(c.text, c.units), c.cut);
    }
}

// Pages for the editor. /hang answers only when released (or when the server stops).
class PreviewPages {
public:
    PreviewPages() {
        server_.Get("/title", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>小熊饼干</title></head></html>", "text/html");
        });
        server_.Get("/og", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"(<head><meta property="og:title" content="饼干 &amp; 糖"></head>)",
                            "text/html; charset=utf-8");
        });
        server_.Get("/long", [](const httplib::Request&, httplib::Response& res) {
            // The title has 18 characters, two more than a name may have.
            res.set_content("<title>一二三四五六七八九十一二三四五六七八</title>", "text/html");
        });
        server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            // The title comes before 10,485,760 spaces, yet the test expects no name: a page this
            // large is dropped whole, not read as far as it came.
            res.set_content("<title>很大</title>" + std::string(10u << 20, ' '), "text/html");
        });
        server_.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/loop");
        });
        server_.Get("/hop", [](const httplib::Request&, httplib::Response& res) {
            // A relative target, which has to be resolved against /hop to reach /title.
            res.set_redirect("title");
        });
        server_.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return release_; });
            res.set_content("<title>迟到的标题</title>", "text/html");
        });
        server_.set_keep_alive_max_count(1);  // a stop need not wait out idle connections
        // Binding here, before the thread starts, takes a free port chosen by the system and makes
        // url() usable as soon as the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~PreviewPages() {
        // Release comes first because a handler still waiting in /hang would keep the server from
        // finishing, and the join would wait on it.
        Release();
        server_.stop();
        thread_.join();
    }
    void Release() {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that a handler about to sleep can't miss the wake-up. It is never
        // set back, so once released /hang answers at once for as long as this server lives.
        release_ = true;
        released_.notify_all();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    int port_ = 0;
};

struct Preview : apptest::AppUiFixture {
    PreviewPages pages;

    LinkInfoPanel* Open(const std::string& clipboard) {
        auto* p = mgr().OpenUI<LinkInfoPanel>();
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        Run(0.5);
        p->OnClipBoard(clipboard);
        return p;
    }
    // Frames until the page fetch has ended; the transfer's own limits end every one.
    void Settle(LinkInfoPanel* p) {
        // The passes are bounded, so a fetch that never ended would fail the assert below rather
        // than hang the test. A null preview() counts as settled.
        for (int i = 0; i < 5000 && p->preview() && p->preview()->pending(); ++i) {
            Frame();
            eng.http().WaitForActivity(5);
        }
        ASSERT_FALSE(p->preview() && p->preview()->pending());
        Frame();
    }
    static std::string Name(LinkInfoPanel* p) { return p->nameInputField.Get()->text(); }
    bool TipShownAny() { return mgr().GetUIState<CommonTipPanel>() == UIState::Show; }
};

TEST_F(Preview, TheNameFieldGetsThePageTitleOrNothing) {
    struct Case {
        const char* what;
        std::string clipboard, name;
    } cases[] = {
        {"title", "【小熊】 " + pages.url("/title") + " (复制整段信息)", "小熊饼干"},
        {"og:title, decoded", pages.url("/og"), "饼干 & 糖"},
        {"after a redirect", pages.url("/hop"), "小熊饼干"},
        {"cut to the name rule", pages.url("/long"), "一二三四五六七八九十一二三四五六"},
        {"a 10 MB page", pages.url("/big"), ""},
        {"a redirect loop", pages.url("/loop"), ""},
        {"nothing listens", "http://127.0.0.1:1/x", ""},
        {"no link", "复制整段信息打开手机淘宝", ""},
    };
    // Each case closes its editor and the next opens it again, so a title left over from the row
    // before would show up where a blank name is expected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logLines.clear();
        LinkInfoPanel* p = Open(c.clipboard);
        ASSERT_NE(p, nullptr);
        Settle(p);
        EXPECT_EQ(Name(p), c.name);
        EXPECT_FALSE(TipShownAny()) << "a failed preview shows nothing";
        EXPECT_EQ(p->platform, 0) << "an unknown host keeps the platform";
        mgr().CloseUI(p);
        Run(0.5);
    }
}

TEST_F(Preview, ThePageThatNeverAnswersLeavesTheEditorWorking) {
    LinkInfoPanel* p = Open(pages.url("/hang"));
    ASSERT_NE(p, nullptr);
    const std::uint64_t before = eng.time().frameCount();
    // A fetch that blocked a frame would hold up this call; the pending check after it shows that
    // the page was still silent all that time.
    Frames(30);
    EXPECT_EQ(eng.time().frameCount(), before + 30) << "frames go on while the page is silent";
    ASSERT_TRUE(p->preview() && p->preview()->pending());
    // The editor still takes input meanwhile.
    p->SetPlatform(2);
    Frame();
    EXPECT_EQ(p->platformText.Get()->text, "淘宝");
    // Nothing releases /hang in this test before the server is destroyed, so the wait relies on
    // the transfer's own time limit.
    Settle(p);  // ends at the time limit
    EXPECT_EQ(Name(p), "");
}

TEST_F(Preview, WhatTheUserTypesWhileTheFetchRunsStays) {
    struct Case {
        const char* what;
        std::string typed, after;  // after: what the field holds when the page answers
    } cases[] = {
        {"typed", "我的店", "我的店"},
        {"typed, then wiped", "x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreviewPages slow;  // a fresh server whose /hang waits for this case
        LinkInfoPanel* p = Open(slow.url("/hang"));
        ASSERT_NE(p, nullptr);
        Frames(5);
        engine::InputField* name = p->nameInputField.Get();
        name->SetText(c.typed);
        // The second case ends with an empty field, so emptiness alone can't mean that the user
        // left it untouched: the late title must still stay out.
        name->SetText(c.after);
        // Releasing only now fixes the order: the answer comes after the typing.
        slow.Release();
        Settle(p);
        EXPECT_EQ(Name(p), c.after);
        mgr().CloseUI(p);
        Run(0.5);
    }
}

TEST_F(Preview, ClosingTheEditorDropsTheFetch) {
    LinkInfoPanel* p = Open(pages.url("/hang"));
    ASSERT_NE(p, nullptr);
    Frames(5);
    ASSERT_TRUE(p->preview()->pending());
    p->Close();
    // No frame runs between Close and this check, so the fetch has to be dropped inside Close
    // itself.
    EXPECT_FALSE(p->preview()->pending());
    Run(0.5);
    p = mgr().OpenUI<LinkInfoPanel>();
    Run(0.5);
    EXPECT_EQ(Name(p), "");
}

}  // namespace
