// The "RF Source" box's texts: what a run shows from the front end's status,
// and the rename by the multiplex's network name.
#include <gtest/gtest.h>

#include "app/acquisition/source_box.h"
#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio {
namespace {

namespace std_code = frontend::standard;

frontend::FrontEndStatus status(int standard, int frequency, int bandwidth_hz, int symbol_rate,
                                int t2_profile = 0) {
    frontend::FrontEndStatus s;
    s.standard = standard;
    s.demod_lock = 1;
    s.tuned_frequency = frequency;
    s.bandwidth_hz = bandwidth_hz;
    s.symbol_rate = symbol_rate;
    s.t2_profile = t2_profile;
    return s;
}

TEST(SourceBox, RunningBoxPerDeliverySystem) {
    struct Case {
        frontend::FrontEndStatus status;
        const char* caption;
        const char* frequency;
        const char* band;
    };
    const Case cases[] = {
        {status(std_code::kDvbT, 498'000'000, 8'000'000, 0), "RF Source (DVB-T) ",
         "Frequency: 498.000 MHz", "Bandwidth: 8 MHz"},
        {status(std_code::kDvbT2, 474'166'000, 1'700'000, 0), "RF Source (DVB-T2 Base) ",
         "Frequency: 474.166 MHz", "Bandwidth: 1.7 MHz"},
        {status(std_code::kDvbT2, 482'000'000, 8'000'000, 0, 1), "RF Source (DVB-T2 Lite) ",
         "Frequency: 482.000 MHz", "Bandwidth: 8 MHz"},
        {status(std_code::kDvbC, 346'000'000, 0, 6'875'000), "RF Source (DVB-C) ",
         "Frequency: 346.000 MHz", "Symbol Rate: 6.88 Mbps"},
        // Satellite frequencies are kept in kHz.
        {status(std_code::kDvbS2, 1'200'000, 8'000'000, 27'500'000), "RF Source (DVB-S2) ",
         "Frequency: 1200.000 MHz", "Symbol Rate: 27.50 Mbps"},
    };
    for (const Case& c : cases) {
        const SourceBox box = running_source_box(c.status, 24'130'000);
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.frequency, c.frequency);
        EXPECT_EQ(box.band, c.band);
        EXPECT_EQ(box.bitrate, "Bitrate: 24.13 MBit/s");
        EXPECT_EQ(box.image, SourceBox::kLocked);
    }
    frontend::FrontEndStatus unlocked = status(std_code::kDvbT, 498'000'000, 8'000'000, 0);
    unlocked.demod_lock = 0;
    EXPECT_EQ(running_source_box(unlocked, 0).image, SourceBox::kUnlocked);
    // Before the first PCR-derived rate: a neutral text, never "0.00".
    EXPECT_EQ(running_source_box(unlocked, 0).bitrate, "Bitrate: measuring");
}

TEST(SourceBox, TheFirstNetworkNameRenamesTheBox) {
    SourceBox box = running_source_box(status(std_code::kDvbT2, 626'000'000, 8'000'000, 0), 0);
    rename_source(box, " CT, MUX 21 ");
    EXPECT_EQ(box.caption, "RF Source: CT, MUX 21 ");
    EXPECT_EQ(box.frequency, "DVB-T2 Base, Frequency: 626.000 MHz");
    // A later name only replaces the name.
    rename_source(box, "CT, MUX 22");
    EXPECT_EQ(box.caption, "RF Source: CT, MUX 22 ");
    EXPECT_EQ(box.frequency, "DVB-T2 Base, Frequency: 626.000 MHz");
    // An idle box has nothing in brackets to move.
    SourceBox idle;
    rename_source(idle, "Net");
    EXPECT_EQ(idle.caption, "RF Source: Net ");
    EXPECT_EQ(idle.frequency, "");
}

}  // namespace
}  // namespace zentrio
