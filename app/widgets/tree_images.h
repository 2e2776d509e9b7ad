#pragma once
// The pictures of the tree's nodes, by image index (3 television, 4 PID,
// 5 audio, 6 PMT, 7 data, 8 private, 9 radio, 10 other service, 12 video,
// 13 stream, 14 data service). A null icon for any other index.
#include <QIcon>
#include <map>

namespace zentrio {

// The window's image list: each picture is drawn once, when first asked for.
class TreeImageList {
  public:
    QIcon icon(int index);

  private:
    std::map<int, QIcon> icons_;
};

}  // namespace zentrio
