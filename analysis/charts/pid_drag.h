#pragma once
// A PID dragged from the PIDs view onto the bitrate chart: the drag carries
// this format (the PID in decimal) and the node's caption as its text.
namespace zentrio {

inline constexpr char kPidMimeType[] = "application/x-zentrio-pid";

}  // namespace zentrio
