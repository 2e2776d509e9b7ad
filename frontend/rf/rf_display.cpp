/*
 * Collects everything the RF page shows into facts_ for each refresh. It arranges the rows for a
 * standard, pulls IQ, echo and spectrum samples from the shared store into the constellation and
 * the drawings, and fills the parameter rows, indicators and statistics. It also fills the DVB-T2
 * texts. Each drawing has a serial that is bumped when it changes. The constructor arranges for no
 * standard and resets to idle.
 */
#include "frontend/rf/rf_display.h"

#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::frontend {
namespace {

// A mantissa of -1 gives no value.
std::optional<double> ratio(double value, int mantissa) {
    if (mantissa == -1) return std::nullopt;
    return value;
}

}  // namespace

RfDisplay::RfDisplay(RfShared& shared) : shared_(shared) {
    arrange(-1);
    idle();
}

void RfDisplay::arrange(int standard) {
    facts_.standard = standard;
    // A negative standard (none active) also counts as T2 for the layout.
    facts_.t2 = standard == standard::kDvbT2 || standard < 0;
    facts_.parameters = arranged_rows(standard);
}

void RfDisplay::prepare(int standard, bool configuration_active) {
    facts_.echo_page = set_up_echo_page(standard);
    // Without an active configuration the rows are arranged as for no standard.
    arrange(configuration_active ? standard : -1);
    statistics_.clear();
}

void RfDisplay::reset_views(const FrontEndStatus& status, bool configuration_active) {
    constellation_.reset(status.standard, status.constellation, configuration_active);
    facts_.echoes = EchoDrawing{};
    // The empty drawing takes the flag matching the page set up for the standard, so an equalizer
    // page does not draw echo bars.
    facts_.echoes.equalizer = !is_terrestrial(status.standard);
    ++facts_.constellation_serial;
    ++facts_.echoes_serial;
}

void RfDisplay::show_buffering() {
    facts_.buffering = true;
}

std::optional<double> RfDisplay::computed_mer() const {
    if (!constellation_.has_mer()) return std::nullopt;
    return constellation_.computed_mer();
}

void RfDisplay::pull_samples() {
    // The standard comes from last_status_, so refresh stores the status before calling this.
    const int standard = last_status_.standard;
    const std::vector<IqPoint> fresh = shared_.take_iq();
    // Availability is updated on every pull, even when no points arrived.
    facts_.iq_available = shared_.iq_status() >= 0;
    if (!fresh.empty()) {
        constellation_.add(fresh);
        ++facts_.constellation_serial;
    }
    EchoBuffer echoes;
    if (shared_.take_echoes(echoes)) {
        facts_.echoes = draw_echoes(standard, echoes);
        ++facts_.echoes_serial;
    }
    SpectrumRead spectrum;
    if (shared_.take_spectrum(spectrum)) {
        facts_.spectrum =
            draw_spectrum(standard, last_status_.bandwidth_hz, last_status_.tuned_frequency,
                          spectrum.spectrum, spectrum.status);
        // The first spectrum read ends the buffering state.
        facts_.buffering = false;
        ++facts_.spectrum_serial;
    }
}

void RfDisplay::refresh(const RfReads& reads, const TunedLnb& lnb, bool relayout) {
    const FrontEndStatus& s = reads.status;
    last_status_ = s;
    // Rows are rearranged before samples are pulled and parameters filled, so the new layout takes
    // this refresh's values.
    if (relayout) arrange(s.standard);
    pull_samples();

    const CberValue cber = cber_value(reads.cber_status, reads.cber_mantissa, reads.cber_exponent);
    facts_.parameters = parameter_rows(reads, lnb, cber);
    facts_.wrong_packets = wrong_packets_text(s.uncorrs);
    facts_.locked = s.demod_lock > 0;

    // The demodulator's MER for DVB-T/T2; the constellation's otherwise. A
    // failed read leaves the indicator as it was.
    if (is_terrestrial(s.standard)) {
        // shown_mer_ carries over between refreshes; only idle clears it.
        if (reads.mer_status == 0) shown_mer_ = reads.mer_db;
    } else if (const auto mer = computed_mer()) {
        shown_mer_ = mer;
    }
    const auto values = indicator_values(s, shown_mer_);
    // An empty MER value leaves the previous MER indicator; every other indicator is overwritten,
    // even with an empty value.
    for (size_t k = 0; k < kIndicators; ++k)
        if (values[k] || k != size_t(Indicator::Mer)) facts_.indicators[k] = values[k];

    // One statistics sample per refresh: MER as shown, C/N, RSSI shifted by kRssiDbuvOffset, BER
    // and PER unless their mantissa is -1, and CBER only when read.
    statistics_.add({shown_mer_, s.c_n, double(s.rssi + kRssiDbuvOffset), ratio(s.ber, s.ber_mant),
                     ratio(s.per, s.per_mant),
                     cber.read ? std::optional<double>(cber.value) : std::nullopt});

    facts_.t2 = s.standard == standard::kDvbT2;
    // Other standards keep whatever T2 texts were set before and skip the rest.
    if (!facts_.t2) return;
    facts_.t2_status = t2_status_texts(s);
    facts_.t2_fef = t2_fef_texts(reads);
    facts_.plp_count = s.t2_num_plp;
    facts_.plps = reads.plps;
    // PLP rows are rebuilt from scratch, one per PLP read.
    facts_.plp_rows.clear();
    for (size_t k = 0; k < reads.plps.size(); ++k)
        facts_.plp_rows.push_back(plp_texts(int(k), reads.plps[k], PlpTextStyle::Grid));
}

void RfDisplay::idle() {
    facts_.indicators = {};
    facts_.locked = false;
    shown_mer_.reset();
    for (ParamRow& row : facts_.parameters) {
        // Rows are matched by their label text, so renamed labels would no longer be reset.
        if (row.label == "Demod Lock" || row.label == "FEC Lock") {
            row.value = std::string(kUnlockedText);
            row.colour = RfColour::LightRed;
        } else if (row.label == "CBER") {
            row.value = std::string(kNoValue);
            row.colour = RfColour::Window;
        }
    }
    statistics_.clear();
}

}  // namespace zentrio::frontend
