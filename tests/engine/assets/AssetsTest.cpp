/*
 * Checks how files become named, typed assets, from a folder and from a zip bundle. The loading
 * tests write real files to a temporary directory, open a source over them, let a registry load
 * what the source lists, and then look assets up by stem and type. A broken file must add an error
 * and leave the rest to load.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/assets/AssetRegistry.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// The process id keeps test programs that run side by side apart. Two of these alive in one
// process would share the folder, and the first to go would delete it for both.
struct TempDir {
    fs::path path = fs::path(testing::TempDir()) / ("assets-" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
    void Write(const std::string& rel, const std::string& data) {
        fs::create_directories((path / rel).parent_path());
        // The temporary stream closes at the end of this statement, so the data is on file before
        // a source reads it.
        std::ofstream(path / rel, std::ios::binary) << data;
    }
};

std::string Png(int w, int h) {
    Image img(w, h, Color::Hex(0x88CCEE));
    // Lies beside the TempDir folder, not in it, so a source never lists it.
    std::string file = testing::TempDir() + "tmp-" + std::to_string(::getpid()) + ".png";
    EXPECT_TRUE(img.SavePng(file));
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(file);
    return bytes;
}
}  // namespace

TEST(AssetNames, StemAndExtension) {
    struct Case {
        std::string path, stem, ext;
    };
    // The stem ends at the first dot of the last path part, so "node.json" stays whole as an
    // extension. Both slash kinds separate parts, and the extension comes back in lower case.
    const Case cases[] = {{"ui/TipPanel.node.json", "TipPanel", "node.json"},
                          {"icons.PNG", "icons", "png"},
                          {"a/b/c", "c", ""},
                          {"win\\path\\x.txt", "x", "txt"},
                          {"icons.atlas.json", "icons", "atlas.json"}};
    for (const auto& c : cases) {
        EXPECT_EQ(AssetStem(c.path), c.stem) << c.path;
        EXPECT_EQ(AssetExtension(c.path), c.ext) << c.path;
    }
}

TEST(AssetLoading, FolderKindsAtlasAndBrokenFiles) {
    TempDir dir;
    dir.Write("ui/Panel.node.json", R"({"name": "Panel", "children": [{"name": "Child"}]})");
    dir.Write("texts/Hello.txt", "你好");
    dir.Write("art/icons.png", Png(64, 32));
    dir.Write("art/icons.atlas.json",
              R"({"frames": {"star": {"x": 0, "y": 0, "w": 32, "h": 32}}})");
    dir.Write("art/avatar.png", Png(8, 8));
    dir.Write("mats/Ground.mat.json", R"({"color": "#88aa66"})");
    dir.Write("bad/Broken.node.json", "{ not json");
    dir.Write("bad/Fake.png", "not a png");
    dir.Write("bad/OutOfBounds.png", Png(16, 16));
    dir.Write("bad/OutOfBounds.atlas.json",
              R"({"frames": {"big": {"x": 0, "y": 0, "w": 64, "h": 64}}})");
    dir.Write("README.md", "not an asset");
    FolderSource src(dir.path.string());
    AssetRegistry reg;
    std::vector<std::string> errors;
    reg.LoadAll(src, "", &errors);
    // The names come back sorted. icons.png and its atlas make one asset, and README.md is passed
    // over without an error.
    EXPECT_EQ(reg.names(),
              (std::vector<std::string>{"Ground", "Hello", "Panel", "avatar", "icons"}));
    // One each for the malformed JSON, the false PNG, and the 64 x 64 frame on a 16 x 16 image.
    EXPECT_EQ(errors.size(), 3u) << testing::PrintToString(errors);
    ASSERT_TRUE(reg.Get<TemplateAsset>("Panel"));
    EXPECT_EQ(reg.Get<TemplateAsset>("Panel")->root.children.at(0).name, "Child");
    EXPECT_EQ(reg.Get<TextAsset>("Hello")->text, "你好");
    auto star = reg.FindSprite("icons/star");
    ASSERT_TRUE(star);
    EXPECT_EQ(star->w, 32);
    EXPECT_FALSE(reg.FindSprite("icons/moon"));
    // A picture with no atlas is a sprite under its own name, without a frame part.
    auto avatar = reg.FindSprite("avatar");
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->image->width(), 8);
    EXPECT_EQ(reg.Get<JsonAsset>("Ground")->data["color"], "#88aa66");
    EXPECT_FALSE(reg.Add(std::make_shared<TextAsset>("Hello", "again")));  // first wins
    EXPECT_EQ(reg.Get<TextAsset>("Hello")->text, "你好");
    // A prefix loads one folder; paths cannot climb out of the root.
    AssetRegistry texts;
    texts.LoadAll(src, "texts", nullptr);
    EXPECT_EQ(texts.names(), (std::vector<std::string>{"Hello"}));
    EXPECT_FALSE(src.Read("../outside.txt"));
}

TEST(AssetLoading, ZipBundle) {
    TempDir dir;
    std::string file = (dir.path / "b.zip").string();
    int err = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    const std::string text = "内容", tmpl = R"({"name": "Row"})";
    zip_dir_add(z, "ui", 0);
    // The final 0 leaves the buffer with the caller and libzip does not copy it, so the strings
    // must live until zip_close, which does the writing.
    zip_file_add(z, "ui/Row.node.json", zip_source_buffer(z, tmpl.data(), tmpl.size(), 0), 0);
    zip_file_add(z, "Note.txt", zip_source_buffer(z, text.data(), text.size(), 0), 0);
    ASSERT_EQ(zip_close(z), 0);
    std::string error;
    auto src = ZipSource::Open(file, &error);
    ASSERT_TRUE(src) << error;
    // The directory entry "ui" is not listed, only files.
    EXPECT_EQ(src->List(""), (std::vector<std::string>{"Note.txt", "ui/Row.node.json"}));
    AssetRegistry reg;
    reg.LoadAll(*src, "", nullptr);
    EXPECT_EQ(reg.Get<TextAsset>("Note")->text, "内容");
    EXPECT_TRUE(reg.Get<TemplateAsset>("Row"));
    EXPECT_FALSE(src->Read("missing.txt"));
    dir.Write("notzip.zip", "plain text");
    EXPECT_FALSE(ZipSource::Open((dir.path / "notzip.zip").string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ZipSource::Open((dir.path / "none.zip").string(), &error));
}
