/*
 * Shows the selected section as a HexLayout dump in a read-only text pane, marks the node's byte
 * range with extra selections and keeps a header label in the top viewport margin. The state lives
 * in section_, offset_, length_, unshown_ and layout_. ShowNode, ShowNodeAt and ShowSection set
 * that state. Render rebuilds the text only for a new section or a new line width, Highlight
 * redraws the marks, and UpdateHeader and PlaceHeader refresh the label. Clicks map back through
 * layout_.ByteAt and leave as byteClicked. A resize can switch between 16 and 8 bytes per line.
 */
#include "present/tree/section_hex_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QMouseEvent>
#include <QTextBlock>

namespace zentrio {

namespace {

// The wide layout is used when its whole line fits the viewport; otherwise the narrow one is used.
constexpr size_t kWideLine = 16;
constexpr size_t kNarrowLine = 8;

}  // namespace

SectionHexView::SectionHexView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setPlaceholderText(tr("Select a table, descriptor or field to see its bytes."));
    // The header sits in a margin above the dump, so the dump's lines stay
    // the document's lines (clicks map through them).
    header_ = new QLabel(this);
    header_->setObjectName(QStringLiteral("SectionHexHeader"));
    header_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    header_->setContentsMargins(4, 2, 4, 2);
    header_->setAutoFillBackground(true);
    header_->setBackgroundRole(QPalette::AlternateBase);
    header_->setWordWrap(true);  // the pane is often narrow
    header_->hide();
}

QString SectionHexView::HeaderText() const {
    return section_ ? header_->text() : QString();
}

void SectionHexView::UpdateHeader() {
    if (!section_) {
        header_->clear();
        header_->hide();
        // With no section, the margin kept for the header goes back to the dump.
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    header_->setText(
        QString::fromStdString(HexHeader(section_->packet, section_->file_offset,
                                         section_->bytes.size(), offset_, length_, unshown_)));
    header_->show();
    PlaceHeader();
}

void SectionHexView::PlaceHeader() {
    // The height comes from heightForWidth because the label wraps. The margin is set only when
    // that height changes.
    const QRect inside = contentsRect();
    if (header_->isHidden()) return;
    const int height = header_->heightForWidth(inside.width());
    header_->setGeometry(inside.left(), inside.top(), inside.width(), height);
    if (viewportMargins().top() != height) setViewportMargins(0, height, 0, 0);
}

void SectionHexView::ShowNode(const TreeNode* node) {
    const TreeNode* section = node ? node->section_node() : nullptr;
    if (!section || !section->facts().section) {
        ClearSection();
        return;
    }
    const NodeFacts& f = node->facts();
    // A field without a line lit by a click stays lit while its node is shown.
    if (!unshown_.empty() && section->facts().section == section_)
        for (const UnshownField& u : f.unshown)
            if (u.offset == offset_ && u.length == length_ && u.name == unshown_) return;
    // A node without a range gets length 0, which shows its section with no marks.
    ShowSection(section->facts().section, f.has_range ? f.offset : 0, f.has_range ? f.length : 0);
}

void SectionHexView::ShowNodeAt(const TreeNode* node, uint32_t byte) {
    ShowNode(node);
    // ShowNode leaves section_ empty for a node outside every section; then there is nothing to
    // refine.
    if (!node || !section_) return;
    for (const UnshownField& u : node->facts().unshown) {
        // Checks whether byte lies in [offset, offset + length) without forming the sum. With
        // offset 10 and length 4, byte 13 is inside and byte 14 is not. ShowSection clears
        // unshown_, so the name is set afterwards and the header is rebuilt to include it.
        if (byte < u.offset || byte - u.offset >= u.length) continue;
        ShowSection(section_, u.offset, u.length);
        unshown_ = u.name;
        UpdateHeader();
        return;
    }
}

void SectionHexView::ShowSection(std::shared_ptr<const SectionSource> section, uint32_t offset,
                                 uint32_t length) {
    // Compares shared pointers, so "same" means the same SectionSource object, not equal bytes.
    const bool same = section == section_;
    // The tree is refreshed many times a second under an unchanged node:
    // nothing to redraw then, and the pane stays where the user scrolled it.
    if (same && section_ && offset == offset_ && length == length_ && unshown_.empty()) return;
    unshown_.clear();
    section_ = std::move(section);
    offset_ = offset;
    length_ = length;
    // The same section keeps its text and only gets new marks; a new section is laid out afresh.
    if (!same) Render();
    Highlight();
    UpdateHeader();
}

void SectionHexView::ClearSection() {
    if (!section_ && unshown_.empty()) return;  // already empty
    section_.reset();
    offset_ = length_ = 0;
    unshown_.clear();
    clear();
    setExtraSelections({});
    UpdateHeader();
}

QString SectionHexView::HexOfHighlight() const {
    if (!section_) return {};
    auto bytes = section_->bytes;
    // Length 0, or an offset past the end, copies the whole section; otherwise the range is
    // clipped to the section's end.
    if (length_ > 0 && offset_ < bytes.size())
        bytes = bytes.subspan(offset_, std::min<size_t>(length_, bytes.size() - offset_));
    return QString::fromStdString(HexLayout::HexString(bytes));
}

size_t SectionHexView::FittingBytesPerLine() const {
    const int char_width = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const int room = viewport()->width() - 2 * int(document()->documentMargin());
    // Compares the wide line's width in pixels with the viewport minus the document margin on both
    // sides. The width is the width of '0' times the character count, using the fixed-width font.
    // At 16 bytes per line that count is 6 + 48 + 1 + 16 = 71 characters.
    return int(HexLayout(kWideLine).line_width()) * char_width <= room ? kWideLine : kNarrowLine;
}

void SectionHexView::Render() {
    // The layout follows the current width even when there is no section, so a later section is
    // laid out at that width.
    layout_ = HexLayout(FittingBytesPerLine());
    if (!section_) {
        clear();
        return;
    }
    setPlainText(QString::fromStdString(layout_.Text(section_->bytes)));
}

void SectionHexView::Highlight() {
    QList<QTextEdit::ExtraSelection> marks;
    if (section_ && length_ > 0) {
        const size_t size = section_->bytes.size();
        const size_t end = std::min<size_t>(size_t(offset_) + length_, size);
        QTextCharFormat format;
        format.setBackground(palette().highlight());
        format.setForeground(palette().highlightedText());
        // One mark per line in the hex part and one in the ASCII part.
        for (size_t from = offset_; from < end;) {
            const size_t line = layout_.LineOf(from);
            const size_t last = std::min(end, (line + 1) * layout_.bytes_per_line()) - 1;
            // Block numbers equal dump lines because the header sits outside the document.
            const QTextBlock block = document()->findBlockByNumber(int(line));
            const auto mark = [&](size_t first_column, size_t last_column) {
                QTextEdit::ExtraSelection s;
                s.format = format;
                s.cursor = QTextCursor(block);
                s.cursor.setPosition(block.position() + int(first_column));
                s.cursor.setPosition(block.position() + int(last_column), QTextCursor::KeepAnchor);
                marks.push_back(s);
            };
            mark(layout_.HexColumn(from), layout_.HexColumn(last) + 2);
            mark(layout_.AsciiColumn(from), layout_.AsciiColumn(last) + 1);
            from = last + 1;
        }
        if (!marks.isEmpty()) {
            // Puts the caret, without a selection, at the start of the first mark and scrolls it
            // into view.
            QTextCursor first = marks.front().cursor;
            first.clearSelection();
            setTextCursor(first);
            ensureCursorVisible();
        }
    }
    // An empty list removes the old marks.
    setExtraSelections(marks);
}

void SectionHexView::mousePressEvent(QMouseEvent* event) {
    // The base handler runs first, so the caret and any text selection behave as usual.
    QPlainTextEdit::mousePressEvent(event);
    if (!section_ || event->button() != Qt::LeftButton) return;
    // The block number is the dump line and the position in the block is the column, which is what
    // ByteAt expects.
    const QTextCursor at = cursorForPosition(event->position().toPoint());
    const auto byte = layout_.ByteAt(size_t(at.blockNumber()), size_t(at.positionInBlock()),
                                     section_->bytes.size());
    if (byte) emit byteClicked(quint32(*byte));
}

void SectionHexView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    PlaceHeader();
    // The text is only relaid when the bytes per line change. The marks are then rebuilt against
    // the new text.
    if (FittingBytesPerLine() == layout_.bytes_per_line()) return;
    Render();
    Highlight();
}

void SectionHexView::contextMenuEvent(QContextMenuEvent* event) {
    // The menu is owned here and deleted once exec returns.
    QMenu* menu = createStandardContextMenu();
    menu->addSeparator();
    QAction* copy = menu->addAction(tr("Copy as hex"));
    // Disabled without a section, because HexOfHighlight would then be empty.
    copy->setEnabled(section_ != nullptr);
    connect(copy, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(HexOfHighlight()); });
    menu->exec(event->globalPos());
    delete menu;
}

}  // namespace zentrio
