#pragma once
// Where asset files come from: a folder on disk or a zip bundle. Paths are relative,
// '/'-separated, without a leading slash.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class AssetSource {
public:
    virtual ~AssetSource() = default;
    // Every file below `prefix` (empty: all), sorted so registration order is stable.
    virtual std::vector<std::string> List(const std::string& prefix) const = 0;
    virtual std::optional<std::vector<uint8_t>> Read(const std::string& path) const = 0;
    virtual std::string Describe() const = 0;
};

class FolderSource : public AssetSource {
public:
    explicit FolderSource(std::string root);
    std::vector<std::string> List(const std::string& prefix) const override;
    std::optional<std::vector<uint8_t>> Read(const std::string& path) const override;
    std::string Describe() const override { return root_; }

private:
    std::string root_;
};

// A zip archive read with libzip; opened once, entries read on demand.
class ZipSource : public AssetSource {
public:
    // Returns null and sets `error` when the file is missing or not a zip archive.
    static std::unique_ptr<ZipSource> Open(const std::string& file, std::string* error);
    ~ZipSource() override;
    ZipSource(const ZipSource&) = delete;  // owns the open archive
    ZipSource& operator=(const ZipSource&) = delete;
    std::vector<std::string> List(const std::string& prefix) const override;
    std::optional<std::vector<uint8_t>> Read(const std::string& path) const override;
    std::string Describe() const override { return file_; }

private:
    ZipSource(std::string file, void* archive) : file_(std::move(file)), zip_(archive) {}
    std::string file_;
    void* zip_;  // zip_t*, kept out of the header
};

// "ui/CommonTipPanel.node.json" -> "CommonTipPanel": the name an asset is registered under.
std::string AssetStem(const std::string& path);
// The part after the stem's first dot: "node.json", "png", "atlas.json".
std::string AssetExtension(const std::string& path);

}  // namespace engine
