// Fuzz target: the TMX reader on arbitrary bytes, with q47's own tilesets as the external files it may
// name. It must either give a map or raise TmxFormatError with a one-line message; whatever it reads
// must survive being written as a TMX and read back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "map.h"
#include "tmx_reader.h"
#include "tmx_writer.h"

namespace {

constexpr q47::PictureSize TILESET_SIZE = {256, 560};

[[noreturn]] void fail(const char* what, const char* detail = "")
{
    std::fprintf(stderr, "fuzz_map_tmx: %s %s\n", what, detail);
    std::abort();
}

// The external tilesets an exported map names, served from memory.
q47::TsxReader readerOf(const q47::TmxFiles& files)
{
    return [&files](const std::string& source) {
        const auto named = [&source](const q47::TmxTextFile& file) { return file.name == source; };
        const auto file = std::find_if(files.texts.begin(), files.texts.end(), named);
        if (file != files.texts.end()) return file->text;
        throw q47::TmxFormatError("cannot read its tileset " + source);
    };
}

const q47::TmxFiles& tilesetsOfAnEmptyMap()
{
    static const q47::TmxFiles files = [] {
        q47::Map map(q47::MAP_COLS, q47::MAP_ROWS);
        // Every tileset, the whole-picture ones too, is named once some cell uses it.
        map.at(0, 0) = {0x0C, 0x07};
        map.at(1, 0) = {0xFF, 0x23};
        map.at(2, 0) = {0xFF, 0x51};
        return q47::tmxFiles(map, TILESET_SIZE);
    }();
    return files;
}

void checkMessage(const q47::TmxFormatError& error)
{
    const std::string message = error.what();
    if (message.empty()) fail("an empty error message");
    if (message.find_first_of("\n\r") != std::string::npos) fail("a message of more than one line:", error.what());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        std::optional<q47::Map> map;
        try {
            map.emplace(q47::readMapTmx(text, readerOf(tilesetsOfAnEmptyMap())));
        } catch (const q47::TmxFormatError& error) {
            checkMessage(error);
            return 0;
        }
        const q47::TmxFiles written = q47::tmxFiles(*map, TILESET_SIZE);
        if (!(q47::readMapTmx(written.texts.front().text, readerOf(written)) == *map)) {
            fail("a map does not read back as written");
        }
    } catch (const std::exception& error) {
        fail("an exception other than TmxFormatError:", error.what());
    } catch (...) {
        fail("an exception that is not a std::exception");
    }
    return 0;
}
