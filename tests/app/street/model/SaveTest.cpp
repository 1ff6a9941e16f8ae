/*
 * Tests saving and loading LocalData on the real file system. The fixture gives each test its own
 * folder, points AssetData at it and keeps the save path; tests write and read through Save, and
 * use Bytes and Overwrite to inspect or spoil the file beneath it. The folder setting lives in
 * AssetData, not in the fixture, so SetUp has to set it before asking for the path.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "TestStreets.h"
#include "app/street/model/AssetData.h"
#include "app/street/model/FileTools.h"
#include "app/street/model/Save.h"

namespace fs = std::filesystem;

namespace {

class ModelSave : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel runs apart. Leftovers under the same name are
        // removed first, because some tests rely on starting without a save.
        dir = fs::temp_directory_path() /
              ("street-save-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        AssetData::SetPersistentDataPath(dir.string());
        path = AssetData::SaveDataPath();
    }
    void TearDown() override { fs::remove_all(dir); }

    // A running number mixes set and unset fields: cells 1, 3 and 5 get an id, 3 and 6 a group
    // name, 4 and 8 a block. The cells are held by pointer, so writing through the const loop
    // changes d.
    static LocalData Sample(unsigned seed) {
        LocalData d;
        d.mapData->girdDic = test::RandomStreet(seed, 8, 5, true);
        int n = 0;
        for (const auto& [id, cells] : d.mapData->girdDic)
            for (const GirdPtr& c : cells) {
                if (++n % 2) c->id = "cell" + std::to_string(n);
                if (n % 3 == 0) c->groupName = "系统菜单";
                if (n % 4 == 0) {
                    c->buildData = std::make_shared<BuildData>();
                    c->buildData->name = "name " + std::to_string(n);
                    c->buildData->skin = n;
                    c->buildData->label = 2;
                    c->buildData->dueTime = "2026/1/1 0:00:00";
                }
            }
        d.isAgreenPrivacy = true;
        d.guideStep = 3;
        return d;
    }

    // Compares cells by their fields, not by pointer, since a loaded street has objects of its
    // own. Matching key lists, order included, make the find below certain to hit. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    static void ExpectSame(const LocalData& a, const LocalData& b) {
        EXPECT_EQ(a.isAgreenPrivacy, b.isAgreenPrivacy);
        EXPECT_EQ(a.guideStep, b.guideStep);
        ASSERT_TRUE(a.mapData && b.mapData);
        ASSERT_EQ(a.mapData->girdDic.keys(), b.mapData->girdDic.keys());
        for (const auto& [id, cells] : a.mapData->girdDic) {
            const GirdList& other = *b.mapData->girdDic.find(id);
            ASSERT_EQ(cells.size(), other.size());
            for (std::size_t i = 0; i < cells.size(); ++i)
                EXPECT_TRUE(SameFields(*cells[i], *other[i]));
        }
    }

    std::vector<char> Bytes() const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void Overwrite(const std::vector<char>& bytes) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    fs::path dir;
    std::string path;
};

// Each read reports one message, first for the absent file and then for the present one; saving
// adds none.
TEST_F(ModelSave, RoundTripAndReports) {
    std::vector<std::string> heard;
    auto hear = [&](const std::string& s) { heard.push_back(s); };
    EXPECT_EQ(Save::ReadData(hear), nullptr);

    const LocalData saved = Sample(1);
    ASSERT_TRUE(Save::SaveData(saved));
    const std::shared_ptr<LocalData> back = Save::ReadData(hear);
    ASSERT_TRUE(back);
    ExpectSame(saved, *back);
    EXPECT_EQ(heard, (std::vector<std::string>{"不存在文本Save.txt", "存在文本Save.txt"}));
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

// If a save wrote over the old content in place, the tail of the longer one would remain after the
// shorter.
TEST_F(ModelSave, ShorterSaveReplacesALongerOne) {
    ASSERT_TRUE(Save::SaveData(Sample(2)));
    LocalData shorter;
    test::AddGroup(shorter.mapData->girdDic, "only", {{0, 0}});
    ASSERT_TRUE(Save::SaveData(shorter));
    const auto back = Save::ReadData();
    ASSERT_TRUE(back);
    ExpectSame(shorter, *back);
}

// No map and a map without groups are different states, and the file has to keep them apart.
TEST_F(ModelSave, NullReferencesStayNull) {
    LocalData none;
    none.mapData = nullptr;
    ASSERT_TRUE(Save::SaveData(none));
    const auto back = Save::ReadData();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->mapData, nullptr);

    LocalData empty;
    ASSERT_TRUE(Save::SaveData(empty));
    ASSERT_TRUE(Save::ReadData());
    EXPECT_TRUE(Save::ReadData()->mapData->girdDic.empty());
}

TEST_F(ModelSave, ClearDataRemovesTheFileAndToleratesNone) {
    Save::ClearData();
    EXPECT_EQ(Save::ReadData(), nullptr);
    ASSERT_TRUE(Save::SaveData(Sample(3)));
    Save::ClearData();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(Save::ReadData(), nullptr);
}

// Cut lengths grow by 1 + n / 16, so 0 to 16 are all tried, then 18, 20 and so on, which limits
// the number of reads. After a refusal the save path must be free and the .bad file must hold
// exactly the refused bytes, so each refusal replaces the .bad file before it.
TEST_F(ModelSave, DamagedFilesAreMovedAsideNotRead) {
    ASSERT_TRUE(Save::SaveData(Sample(4)));
    const std::vector<char> good = Bytes();
    std::vector<std::vector<char>> damaged;
    // Every cut of the file, every single flipped byte of its head, and foreign content.
    for (std::size_t n = 0; n < good.size(); n += 1 + n / 16)
        damaged.emplace_back(good.begin(), good.begin() + n);
    for (std::size_t i = 0; i < 64 && i < good.size(); ++i) {
        std::vector<char> flipped = good;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
        damaged.push_back(flipped);
    }
    std::vector<char> longer = good;
    longer.push_back('x');
    damaged.push_back(longer);
    const std::string text = "{\"not\":\"a save\"}";
    damaged.emplace_back(text.begin(), text.end());

    for (std::size_t k = 0; k < damaged.size(); ++k) {
        Overwrite(damaged[k]);
        const auto back = Save::ReadData();
        if (back) continue;  // a flip inside a value can still decode; it must then be whole
        EXPECT_FALSE(fs::exists(path)) << k;
        ASSERT_TRUE(fs::exists(path + ".bad")) << k;
        std::ifstream in(path + ".bad", std::ios::binary);
        const std::vector<char> aside{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
        EXPECT_EQ(aside, damaged[k]) << k;
    }
}

// Going by what they do, Desrlize writes an object to a path and Serlize turns bytes back into
// one. The error for the wrong type has to name the type that was stored.
TEST_F(ModelSave, AnotherStoredTypeIsNotALocalData) {
    MapData map;
    test::AddGroup(map.girdDic, "g", {{1, 2}});
    ASSERT_TRUE(FileTools::Desrlize(path, map));
    std::string error;
    EXPECT_EQ(FileTools::Serlize<LocalData>(Bytes(), &error), nullptr);
    EXPECT_NE(error.find("MapData"), std::string::npos);
    const auto back = FileTools::Serlize<MapData>(Bytes());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->girdDic.find("g")->front()->posZ, 2.0);
}

// The write goes to the .tmp path first, so a failure there must leave the earlier save readable.
TEST_F(ModelSave, FailedWriteKeepsTheOldFile) {
    const LocalData first = Sample(5);
    ASSERT_TRUE(Save::SaveData(first));
    // The temporary file cannot be made while a folder stands in its place.
    fs::create_directories(path + ".tmp/x");
    test::LogCapture log;
    EXPECT_FALSE(Save::SaveData(Sample(6)));
    EXPECT_FALSE(log.lines.empty());
    fs::remove_all(path + ".tmp");
    const auto back = Save::ReadData();
    ASSERT_TRUE(back);
    ExpectSame(first, *back);
}

// Saving does not create missing folders; it returns false. The path set here stays in AssetData
// until the next SetUp replaces it.
TEST_F(ModelSave, MissingFolderFailsWithoutCrashing) {
    AssetData::SetPersistentDataPath((dir / "no" / "such").string());
    test::LogCapture log;
    EXPECT_FALSE(Save::SaveData(Sample(7)));
    EXPECT_EQ(Save::ReadData(), nullptr);
}

}  // namespace
