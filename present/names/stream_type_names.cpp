// Elementary stream types of the PMT.
#include "present/names/name_table.h"
#include "present/names/names.h"

namespace zentrio {
namespace {

// Each row gives the first and last stream_type, both included, running upward from 0x00 to 0xFF
// with no gap. Reserved blocks are split around single assigned codes, as 0x33 to 0x41, then 0x42,
// then 0x43 to 0x7E show. To name a code inside a reserved block, shrink or split that block:
// naming 0x33 would need a {0x33, 0x33, ...} row followed by {0x34, 0x41, ...}, so that no code
// sits in two rows. Long texts are written as adjacent string literals, which the language joins
// into one literal, so each row still has a single text.
constexpr NameRange kStreamTypes[] = {
    {0x00, 0x00, "User Private"},
    {0x01, 0x01, "Video MPEG-1 (ISO/IEC 11172-2)"},
    {0x02, 0x02, "Video MPEG-2 (ISO/IEC 13818-2)"},
    {0x03, 0x03, "Audio MPEG-1 (ISO/IEC 11172-3)"},
    {0x04, 0x04, "Audio MPEG-2 (ISO/IEC 13818-3)"},
    {0x05, 0x05, "Private sections, AIT, HBBTV (ISO/IEC 13818-1)"},
    {0x06, 0x06, "PES private data, Teletext, Subtitles, AC-3 (ISO/IEC 13818-1)"},
    {0x07, 0x07, "ISO/IEC 13522 MHEG"},
    {0x08, 0x08, "ISO/IEC 13818-1 Annex A DSM-CC"},
    {0x09, 0x09, "ITU-T Rec. H.222.1"},
    {0x0A, 0x0A, "ISO/IEC 13818-6 type A, DSM-CC multiprotocol encapsulation"},
    {0x0B, 0x0B, "ISO/IEC 13818-6 type B, DSM-CC U-N messages"},
    {0x0C, 0x0C, "ISO/IEC 13818-6 type C, DSM-CC stream descriptors"},
    {0x0D, 0x0D, "ISO/IEC 13818-6 type D, DSM-CC tabled data"},
    {0x0E, 0x0E, "ISO/IEC 13818-1 auxiliary"},
    {0x0F, 0x0F, "Audio (ISO/IEC 13818-7) ADTS AAC"},
    {0x10, 0x10, "Video MPEG-4 H.263 (ISO/IEC 14496-2)"},
    {0x11, 0x11, "Audio MPEG-4 LATM/LOAS (ISO/IEC 14496-3)"},
    {0x12, 0x12, "PES packets (ISO/IEC 14496-1)"},
    {0x13, 0x13,
     "ISO/IEC 14496-1 SL-packetized stream or FlexMux stream carried in ISO/IEC 14496_sections"},
    {0x14, 0x14, "ISO/IEC 13818-6 DSM-CC synchronized download protocol"},
    {0x15, 0x15, "Metadata carried in PES packets"},
    {0x16, 0x16, "Metadata carried in metadata_sections"},
    {0x17, 0x17, "Metadata carried in ISO/IEC 13818-6 DSM-CC Data Carousel metadata"},
    {0x18, 0x18, "Metadata carried in ISO/IEC 13818-6 DSM-CC Object Carousel metadata"},
    {0x19, 0x19, "Metadata carried in ISO/IEC 13818-6 Synchronized Download Protocol"},
    {0x1A, 0x1A, "IPMP stream (defined in ISO/IEC 13818-11, MPEG-2 IPMP)"},
    {0x1B, 0x1B, "Video AVC (H.264) ISO/IEC 14496-10"},
    {0x1C, 0x1C, "Audio (MPEG-4 raw audio) ISO/IEC 14496-3"},
    {0x1D, 0x1D, "Text (MPEG-4 text) ISO/IEC 14496-17"},
    {0x1E, 0x1E, "MPEG-4 auxiliary video stream ISO/IEC 23002-3"},
    {0x1F, 0x1F, "SVC video sub-bitstream of an AVC video stream"},
    {0x20, 0x20, "MVC video sub-bitstream of an AVC video stream"},
    {0x21, 0x21, "Video stream conforming to one or more profiles as defined in ISO/IEC 15444-1"},
    {0x22, 0x22,
     "Additional view ISO/IEC 13818-2 video stream for service-compatible stereoscopic 3D "
     "services"},
    {0x23, 0x23,
     "Additional view ISO/IEC 14496-10 video stream for service-compatible stereoscopic 3D "
     "services"},
    {0x24, 0x24, "HEVC temporal video sub-bitstream (H.265, ISO/IEC 23008-2)"},
    {0x25, 0x25, "HEVC temporal video subset of an HEVC video stream (H.265, ISO/IEC 23008-2)"},
    {0x26, 0x26, "MVCD video sub-bitstream of an AVC video stream (H.264, ISO/IEC 14496-10)"},
    {0x27, 0x27, "Timeline and External Media Information Stream"},
    {0x28, 0x28,
     "HEVC enhancement sub-partition which includes TemporalId 0 of an HEVC video stream (Annex "
     "G)"},
    {0x29, 0x29, "HEVC temporal enhancement sub-partition of an HEVC video stream (Annex G)"},
    {0x2A, 0x2A,
     "HEVC enhancement sub-partition which includes TemporalId 0 of an HEVC video stream (Annex "
     "H)"},
    {0x2B, 0x2B, "HEVC temporal enhancement sub-partition of an HEVC video stream (Annex H)"},
    {0x2C, 0x2C, "Green access units carried in MPEG-2 sections"},
    {0x2D, 0x2D, "ISO/IEC 23008-3 Audio with MHAS transport syntax – main stream"},
    {0x2E, 0x2E, "ISO/IEC 23008-3 Audio with MHAS transport syntax – auxiliary stream"},
    {0x2F, 0x2F, "Quality access units carried in sections"},
    {0x30, 0x30, "Media Orchestration Access Units carried in sections"},
    {0x31, 0x31,
     "Substream of H.265, ISO/IEC 23008-2 video stream that contains a Motion Constrained Tile "
     "Set"},
    {0x32, 0x32,
     "JPEG XS video stream conforming to one or more profiles as defined in ISO/IEC 21122-2"},
    {0x33, 0x41, "ITU-T Rec. H.222.0 | ISO/IEC 13818-1 Reserved"},
    {0x42, 0x42, "Chinese Video Standard in a packetized stream"},
    {0x43, 0x7E, "ITU-T Rec. H.222.0 | ISO/IEC 13818-1 Reserved"},
    {0x7F, 0x7F, "ISO/IEC 13818-11 IPMP (DRM) stream"},
    {0x80, 0x80,
     "ITU-T Rec. H.262 and ISO/IEC 13818-2 with DES-64-CBC encryption for DigiCipher II or PCM "
     "audio for Blu-ray"},
    {0x81, 0x81, "Dolby Digital (AC-3) up to six channel audio for ATSC and Blu-ray"},
    {0x82, 0x82, "SCTE subtitle or DTS 6 channel audio for Blu-ray"},
    {0x83, 0x83, "Dolby TrueHD lossless audio for Blu-ray"},
    {0x84, 0x84, "Dolby Digital Plus (enhanced AC-3) up to 16 channel audio for Blu-ray"},
    {0x85, 0x85, "DTS 8 channel audio for Blu-ray"},
    {0x86, 0x86,
     "SCTE-35 digital program insertion cue message or DTS 8 channel lossless audio for Blu-ray"},
    {0x87, 0x87, "Dolby Digital Plus (enhanced AC-3) up to 16 channel audio for ATSC"},
    {0x88, 0x8F, "ITU-T Rec. H.222.0 | ISO/IEC 13818-1 Reserved"},
    {0x90, 0x90, "Blu-ray Presentation Graphic Stream (subtitling)"},
    {0x91, 0x91, "ATSC DSM-CC Network Resources table"},
    {0x92, 0xBF, "ITU-T Rec. H.222.0 | ISO/IEC 13818-1 Reserved"},
    {0xC0, 0xC0, "DigiCipher II text"},
    {0xC1, 0xC1, "Dolby Digital (AC-3) up to six channel audio with AES-128-CBC data encryption"},
    {0xC2, 0xC2,
     "ATSC DSM-CC synchronous data or Dolby Digital Plus up to 16 channel audio with AES-128-CBC "
     "data encryption"},
    {0xC3, 0xCE, "ITU-T Rec. H.222.0 | ISO/IEC 13818-1 Reserved"},
    {0xCF, 0xCF, "ISO/IEC 13818-7 ADTS AAC with AES-128-CBC frame encryption"},
    {0xD0, 0xD0, "ITU-T Rec. H.222.0 | ISO/IEC 13818-1 Reserved"},
    {0xD1, 0xD1, "BBC Dirac (Ultra HD video)"},
    {0xD2, 0xD2, "Audio Video Standard AVS2 (Ultra HD video)"},
    {0xD3, 0xD3, "Audio Video Standard AVS3 Audio"},
    {0xD4, 0xD4, "Audio Video Standard AVS3 Video (Ultra HD video)"},
    {0xD5, 0xDA, "ITU-T Rec. H.222.0 | ISO/IEC 13818-1 Reserved"},
    {0xDB, 0xDB, "ITU-T Rec. H.264 and ISO/IEC 14496-10 with AES-128-CBC slice encryption"},
    {0xDC, 0xE9, "ITU-T Rec. H.222.0 | ISO/IEC 13818-1 Reserved"},
    {0xEA, 0xEA, "Microsoft Windows Media Video 9 (lower bit-rate video)"},
    {0xEB, 0xFF, "ITU-T Rec. H.222.0 | ISO/IEC 13818-1 Reserved"},
};
// The second argument is the highest code the table must reach, 0xFF for the full uint8_t range.
// As a static_assert it is checked when this file compiles, so a table that CoversRange rejects
// stops the build. The rows for 0x2D and 0x2E contain a non-ASCII dash, so this file has to keep a
// UTF-8 source encoding for those texts to stay UTF-8.
static_assert(CoversRange(kStreamTypes, 0xFF));

}  // namespace

// Looks stream_type up in kStreamTypes through LookupName; every 8-bit value has a row. Code 0x00
// reads "User Private" here, unlike the service type table, where 0x00 is reserved. For example,
// 0x1B has a row of its own and gives the AVC text, while 0x40 lands in the 0x33 to 0x41 block and
// gives the reserved text. The table's texts are string literals with static storage duration.
const char* StreamTypeName(uint8_t stream_type) {
    return LookupName(kStreamTypes, stream_type);
}

}  // namespace zentrio
