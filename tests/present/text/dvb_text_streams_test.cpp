// Event names of real broadcasts, read as the event dissection reads them:
// the descriptor's language code first, then the name with follow_language.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "present/text/dvb_text.h"
#include "tests/present/text/eit_event_names.h"
#include "tests/support/streams.h"

using namespace zentrio;

namespace {

std::set<std::string> DecodedNames(const std::string& capture, DvbTextState& state) {
    const auto ts = test::read_file(test::stream_path(capture));
    EXPECT_FALSE(ts.empty()) << capture;
    std::set<std::string> names;
    for (const test::EventName& e : test::EitEventNames(ts)) {
        state.set_last_language_code(e.language);
        const std::string text = DecodeDvbText(e.name.data(), e.name.size(), true, state);
        EXPECT_FALSE(text.empty()) << capture;
        names.insert(text);
    }
    return names;
}

}  // namespace

TEST(DecodeDvbTextStreams, EventNamesOfEachCountryReadAsTheyAreMeant) {
    ZENTRIO_NEEDS_CAPTURES();
    struct Case {
        const char* capture;
        const char* charset;  // of the last name
        std::set<std::string> some_names;
    };
    const Case cases[] = {
        // 0x10 0x00 0x02: ISO-8859-2
        {"mpegts-tests/EIT/Hungary/EIT.Hungary.bin",
         "ISO-8859-2",
         {"Petőfi Hírek", "Dankó hírek", "Szív küldi szívnek szívesen"}},
        // 0x15: UTF-8
        {"mpegts-tests/EIT/Poland/EIT.PL.bin",
         "UTF-8",
         {"Debeściaki: odc.2", "Zakup kontrolowany: odc.355"}},
        // 0x09: ISO-8859-13
        {"mpegts-tests/EIT/Poland/EIT.PL2.bin",
         "ISO-8859-13",
         {"Francuskie śniadanie - Thierry Śmiałek sezon 1 odc. 8", "Jan Paweł II wciąż żywy",
          "Ugotuj nam bajkę - Jaś i magiczna fasola"}},
        // 0x03: ISO-8859-7
        {"mpegts-tests/EIT/Crete/EIT.Crete2.bin",
         "ISO-8859-7",
         {"Γεύσεις από Ελλάδα (E)", "Ένα Μήλο την Ημέρα (E)", "Η Καλύτερη Τούρτα Κερδίζει (E)"}},
        // 0x05: ISO-8859-9 (French fits it)
        {"mpegts-tests/EIT/France/EIT.FR.2.bin",
         "ISO-8859-9",
         {"Pourvu que ça dure", "Joséphine, ange gardien...."}},
        // 0x14: two-byte code points
        {"misc/taiwan-cts-dvbt.ts",
         "UCS-2BE",
         {"臺灣好味道-足好食 臺灣味(普)", "當日立法院會議轉播(普)", "紀錄新視界(普)"}},
        // No selector, language "ita": iconv's default
        {"mpegts-tests/EIT/Italy/EIT.IT.bin", "", {"Distretto di polizia"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capture);
        DvbTextState state;
        const auto names = DecodedNames(c.capture, state);
        for (const std::string& name : c.some_names) EXPECT_TRUE(names.count(name)) << name;
        EXPECT_EQ(state.current_charset(), c.charset);
    }
}
