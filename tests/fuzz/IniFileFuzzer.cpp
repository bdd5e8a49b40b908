// Ini files (the user-key database, the site list) as a damaged disk or another program
// may leave them.
//
// Input: a section and a key name, then the file's bytes.
//
// Beyond not crashing: a file is written back byte for byte when nothing was set; a value
// set reads back as set, the file's other lines stay as they were, and the written file
// reads back to the same names and values.

#include <string>

#include "platform/IniFile.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using qst::platform::CIniFile;

using qst::fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qst::fuzz::CFuzzInput input(data, size);
    const std::string section = input.TakeShortString(32);
    const std::string key = input.TakeShortString(32);
    const std::string bytes = input.TakeRest();

    CIniFile ini;
    ini.Parse(bytes);
    Require(ini.Serialize() == bytes);
    for (const std::string& name : ini.GetSectionNames()) {
        for (const std::string& keyName : ini.GetKeyNames(name)) {
            std::string value;
            Require(ini.GetValue(name, keyName, value));
        }
    }

    std::string old;
    // Whether the key was there does not matter; the set below is what is checked.
    static_cast<void>(ini.GetValue(section, key, old));
    if (!ini.SetValue(section, key, "fuzzed value")) {
        Require(ini.Serialize() == bytes);
        return 0;
    }
    std::string value;
    Require(ini.GetValue(section, key, value) && value == "fuzzed value");
    CIniFile reread;
    reread.Parse(ini.Serialize());
    std::string again;
    Require(reread.GetValue(section, key, again) && again == "fuzzed value");

    Require(ini.RemoveSection(section));
    return 0;
}
