#pragma once
// The hex pane beside the tree: the selected node's section as a hex dump
// with offsets and ASCII, the node's bytes highlighted. A click on a byte
// asks for the deepest node that covers it (byteClicked); "Copy as hex" in
// the context menu copies the highlighted bytes (all of them when none are).
#include <QLabel>
#include <QPlainTextEdit>
#include <cstdint>
#include <memory>
#include <string>

#include "present/tree/hex_layout.h"
#include "present/tree/text_tree.h"

namespace zentrio {

class SectionHexView final : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit SectionHexView(QWidget* parent = nullptr);

    // Shows `node`'s section with its range highlighted; nothing for a node
    // outside every section. The same node shown again changes nothing.
    void ShowNode(const TreeNode* node);
    // The same, but when `byte` lies in one of the node's fields that have
    // no line (a descriptor's further entries), that field is lit and named.
    void ShowNodeAt(const TreeNode* node, uint32_t byte);
    void ShowSection(std::shared_ptr<const SectionSource> section, uint32_t offset,
                     uint32_t length);
    void ClearSection();

    const SectionSource* section() const { return section_.get(); }
    uint32_t highlight_offset() const { return offset_; }
    uint32_t highlight_length() const { return length_; }
    size_t bytes_per_line() const { return layout_.bytes_per_line(); }
    // The highlighted bytes (the whole section when none) as "47 00 B0".
    QString HexOfHighlight() const;
    // The line above the dump: where the section began, the selection.
    QString HeaderText() const;

  signals:
    // A byte of the shown section was clicked: its offset within the section.
    void byteClicked(quint32 offset);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void Render();
    void Highlight();
    void UpdateHeader();
    void PlaceHeader();
    size_t FittingBytesPerLine() const;

    QLabel* header_ = nullptr;
    std::shared_ptr<const SectionSource> section_;
    uint32_t offset_ = 0;
    uint32_t length_ = 0;
    std::string unshown_;  // the lit field's name when it has no line
    HexLayout layout_{16};
};

}  // namespace zentrio
