/*
 * Turns a LocalData or MapData into bytes and back. Desrlize is the writing side: WriteObject
 * encodes header and record in memory, then puts them on disk. Serlize is the reading side: it
 * checks the header, then lets cereal call the load functions. Each save and load pair must handle
 * the same fields in the same order, since the bytes carry no field names. Decoding errors travel
 * as exceptions up to Serlize, which returns null and a reason.
 */
#include "app/street/model/FileTools.h"

#include <cereal/archives/binary.hpp>
#include <cereal/types/memory.hpp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <streambuf>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace {

// Leading bytes of every file: a magic, a layout version and the stored type's name.
constexpr char kMagic[4] = {'S', 'G', 'S', 'V'};
// 2 added the map's account and its not-yet-uploaded mark, 3 the stand-in mark and ids;
// files of older layouts still load.
constexpr uint32_t kLayout = 3;

// Left without a body, so a type that has no tag below fails to compile instead of being stored
// unnamed.
template <typename T>
struct TypeTag;
template <>
struct TypeTag<LocalData> {
    static constexpr const char* name = "LocalData";
};
template <>
struct TypeTag<MapData> {
    static constexpr const char* name = "MapData";
};

// Upper bound for every stored count or length: the size of the data itself. A corrupt
// count then fails at once instead of asking for gigabytes.
class InArchive : public cereal::BinaryInputArchive {
public:
    InArchive(std::istream& in, uint64_t bytes) : cereal::BinaryInputArchive(in), budget(bytes) {}
    const uint64_t budget;
    uint32_t layout = kLayout;  // of the file being read
};

template <typename Ar>
uint64_t LoadCount(Ar& ar) {
    uint64_t n = 0;
    ar(n);
    // The load functions receive the archive as cereal's own BinaryInputArchive, so the cast gets
    // back to the budget. In a file of 100 bytes a count of 100 passes and 101 throws.
    if (n > dynamic_cast<InArchive&>(ar).budget)
        throw cereal::Exception("stored count exceeds the data size");
    return n;
}

// Flags travel as one byte, 0 or 1; anything else is a corrupt file.
template <typename Ar>
bool LoadFlag(Ar& ar) {
    uint8_t v = 0;
    ar(v);
    if (v > 1) throw cereal::Exception("corrupt flag");
    return v == 1;
}

// An absent text takes one byte; "abc" takes 12: the flag, an 8-byte length and 3 characters. An
// empty text takes 9, so it comes back empty and not absent.
template <typename Ar>
void SaveText(Ar& ar, const NullableText& t) {
    const uint8_t has = t.has_value() ? 1 : 0;
    ar(has);
    if (!has) return;
    ar(static_cast<uint64_t>(t->size()));
    ar(cereal::binary_data(t->data(), t->size()));
}

template <typename Ar>
void LoadText(Ar& ar, NullableText& t) {
    const bool has = LoadFlag(ar);
    if (!has) {
        t.reset();
        return;
    }
    std::string s(LoadCount(ar), '\0');
    ar(cereal::binary_data(s.data(), s.size()));
    t = std::move(s);
}

}  // namespace

// cereal finds these by argument-dependent lookup on the record types.
template <typename Ar, typename Rec>
void SaveFields(Ar& ar, const Rec& r) {
    ForEachField(r, [&](const char*, const auto& v) {
        // Optional texts go through SaveText. The buildData pointer is left to cereal's shared_ptr
        // support, which also stores null and writes an object shared by several pointers only
        // once.
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, NullableText>)
            SaveText(ar, v);
        else
            ar(v);
    });
}

template <typename Ar, typename Rec>
void LoadFields(Ar& ar, Rec& r) {
    ForEachField(r, [&](const char*, auto& v) {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, NullableText>)
            LoadText(ar, v);
        else
            ar(v);
    });
}

template <typename Ar>
void save(Ar& ar, const BuildData& b) {
    SaveFields(ar, b);
}

template <typename Ar>
void load(Ar& ar, BuildData& b) {
    LoadFields(ar, b);
}

template <typename Ar>
void save(Ar& ar, const GirdData& g) {
    SaveFields(ar, g);
}

template <typename Ar>
void load(Ar& ar, GirdData& g) {
    LoadFields(ar, g);
}

template <typename Ar>
void save(Ar& ar, const MapData& m) {
    ar(static_cast<uint64_t>(m.girdDic.size()));
    for (const auto& [id, cells] : m.girdDic) {
        SaveText(ar, NullableText(id));
        ar(static_cast<uint64_t>(cells.size()));
        for (const GirdPtr& c : cells) ar(c);
    }
}

template <typename Ar>
void load(Ar& ar, MapData& m) {
    m.girdDic.clear();
    const uint64_t groups = LoadCount(ar);
    for (uint64_t g = 0; g < groups; ++g) {
        NullableText id;
        LoadText(ar, id);
        if (!id) throw cereal::Exception("group without an id");
        GirdList cells(LoadCount(ar));
        for (GirdPtr& c : cells) ar(c);
        // Groups go in by stored order, which matters because a push decides its groups in map
        // order. insert returns false for an id that is already there.
        if (!m.girdDic.insert(std::move(*id), std::move(cells)))
            throw cereal::Exception("group id stored twice");
    }
}

template <typename Ar>
void save(Ar& ar, const LocalData& d) {
    ar(d.mapData, static_cast<uint8_t>(d.isAgreenPrivacy ? 1 : 0), d.guideStep);
    SaveText(ar, NullableText(d.mapAccountId));
    ar(static_cast<uint8_t>(d.mapNotUploaded ? 1 : 0));
    ar(static_cast<uint8_t>(d.mapIsStandIn ? 1 : 0), static_cast<uint64_t>(d.standInIds.size()));
    for (const std::string& id : d.standInIds) SaveText(ar, NullableText(id));
}

template <typename Ar>
void load(Ar& ar, LocalData& d) {
    ar(d.mapData);
    d.isAgreenPrivacy = LoadFlag(ar);
    ar(d.guideStep);
    // A layout 1 record ends here, a layout 2 record after mapNotUploaded. The fields not read
    // keep their defaults, because Serlize starts from a new object. A new field therefore goes at
    // the end, with a higher kLayout and a check like these.
    if (dynamic_cast<InArchive&>(ar).layout < 2) return;
    NullableText account;
    LoadText(ar, account);
    d.mapAccountId = account.value_or("");
    d.mapNotUploaded = LoadFlag(ar);
    if (dynamic_cast<InArchive&>(ar).layout < 3) return;
    d.mapIsStandIn = LoadFlag(ar);
    d.standInIds.resize(LoadCount(ar));
    for (std::string& id : d.standInIds) {
        NullableText text;
        LoadText(ar, text);
        id = text.value_or("");
    }
}

namespace {

template <typename T>
bool WriteObject(const std::string& path, const T& obj, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // Encoding in memory first means that a record that cannot be encoded never reaches the disk.
    std::ostringstream bytes(std::ios::binary);
    try {
        cereal::BinaryOutputArchive ar(bytes);
        const std::string tag = TypeTag<T>::name;
        // cereal's binary archive stores numbers in the machine's own size and byte order; the
        // explicit uint64_t keeps the length at 8 bytes where size_t is smaller.
        ar(cereal::binary_data(kMagic, sizeof kMagic), kLayout, static_cast<uint64_t>(tag.size()));
        ar(cereal::binary_data(tag.data(), tag.size()), obj);
    } catch (const std::exception& e) {
        return fail(std::string("cannot encode: ") + e.what());
    }
    const std::string data = std::move(bytes).str();

    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return fail("cannot open " + tmp + ": " + std::strerror(errno));
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size() && std::fflush(f) == 0;
#if defined(__unix__) || defined(__APPLE__)
    ok = ok && ::fsync(fileno(f)) == 0;  // the rename must not land before the bytes
#endif
    // Taken before fclose, which may overwrite errno.
    const int err = errno;
    ok = (std::fclose(f) == 0) && ok;
    std::error_code ec;
    if (ok) std::filesystem::rename(tmp, path, ec);
    if (!ok || ec) {
        std::filesystem::remove(tmp, ec);
        return fail("cannot write " + path + ": " + (ok ? ec.message() : std::strerror(err)));
    }
    return true;
}

// A streambuf over bytes already in memory, read without a copy.
struct MemoryBuf : std::streambuf {
    // setg sets only the read area, so the const_cast never leads to a write. The bytes are not
    // owned and must outlive the buffer.
    MemoryBuf(const char* p, std::size_t n) {
        char* b = const_cast<char*>(p);
        setg(b, b, b + n);
    }
};

}  // namespace

bool FileTools::Desrlize(const std::string& path, const LocalData& obj, std::string* error) {
    return WriteObject(path, obj, error);
}

bool FileTools::Desrlize(const std::string& path, const MapData& obj, std::string* error) {
    return WriteObject(path, obj, error);
}

template <typename T>
std::shared_ptr<T> FileTools::Serlize(const std::vector<char>& data, std::string* error) {
    MemoryBuf buf(data.data(), data.size());
    std::istream in(&buf);
    try {
        InArchive ar(in, data.size());
        char magic[sizeof kMagic] = {};
        uint32_t layout = 0;
        // Too few bytes, even none at all, make cereal throw, so short or empty data ends in the
        // catch below.
        ar(cereal::binary_data(magic, sizeof magic), layout);
        if (std::memcmp(magic, kMagic, sizeof kMagic) != 0 || layout < 1 || layout > kLayout)
            throw cereal::Exception("not a save file of this layout");
        // Set before the record is read, because the load for LocalData asks it which fields to
        // expect.
        ar.layout = layout;
        std::string tag(LoadCount(ar), '\0');
        ar(cereal::binary_data(tag.data(), tag.size()));
        if (tag != TypeTag<T>::name) {
            if (error) *error = "holds a " + tag + ", not a " + TypeTag<T>::name;
            return nullptr;
        }
        auto obj = std::make_shared<T>();
        ar(*obj);
        // The record must use up the data exactly; one byte left over rejects the whole file.
        if (in.peek() != std::char_traits<char>::eof())
            throw cereal::Exception("trailing bytes after the record");
        return obj;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

// The template's body is visible only here, so the two types that callers may ask for are
// instantiated here.
template std::shared_ptr<LocalData> FileTools::Serlize<LocalData>(const std::vector<char>&,
                                                                  std::string*);
template std::shared_ptr<MapData> FileTools::Serlize<MapData>(const std::vector<char>&,
                                                              std::string*);
