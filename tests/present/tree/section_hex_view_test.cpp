// The hex pane over the Tables view fed by the real decoder: a field's bytes
// are highlighted, a click on a byte names it, and the copy holds its hex.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

#include "analysis/tables/decode_packet.h"
#include "core/clock.h"
#include "present/tree/section_hex_view.h"
#include "present/tree/tables_view.h"
#include "tests/support/section_builder.h"

namespace zentrio::test {

class SectionHexViewTest : public QObject {
    Q_OBJECT

    // A section node over `bytes`, as the Tables view makes one.
    static TreeNode* AddSection(TextTree& tree, const std::vector<uint8_t>& bytes, int64_t packet,
                                int64_t file_offset) {
        TreeNode* section = tree.AddTreeNode(nullptr, "section");
        section->facts().kind = NodeKind::Section;
        section->facts().has_range = true;
        section->facts().length = uint32_t(bytes.size());
        section->facts().section = std::make_shared<const SectionSource>(
            SectionSource{nullptr, bytes, packet, file_offset});
        return section;
    }

    static const TreeNode* Child(const TreeNode* n, std::string_view starts) {
        for (size_t i = 0; n && i < n->child_count(); ++i)
            if (n->child(i)->caption().starts_with(starts)) return n->child(i);
        return nullptr;
    }

  private slots:
    void fieldBytesAreHighlightedAndClicksFindTheDeepestNode() {
        ManualClock clock;
        AnalysisState state{clock, 1 << 16};
        TablesContext ctx{state};
        tables_init(ctx);
        EpgStore epg;
        TablesView view(ctx, epg);
        uint8_t cc = 0;
        for (const auto& p : packetize(0, pat_section(0x1770, 1, {{1, 0x100}, {2, 0x101}}), cc)) {
            uint16_t pid = 0;
            if (decode_packet(ctx, p.data(), p.size(), pid) == kDecodeOk) view.HandleTablePid(pid);
        }
        const TreeNode* pat = Child(view.tree().first(), "PAT");
        QVERIFY(pat);
        const TreeNode* ts_id = Child(pat, "transport_stream_id");
        QVERIFY(ts_id);

        SectionHexView hex;
        hex.resize(700, 200);
        hex.show();
        hex.ShowNode(ts_id);
        // table_id, two length bytes, then the transport_stream_id: 17 70.
        QCOMPARE(hex.highlight_offset(), 3u);
        QCOMPARE(hex.highlight_length(), 2u);
        QCOMPARE(hex.HexOfHighlight(), QStringLiteral("17 70"));
        QVERIFY(hex.toPlainText().startsWith(QStringLiteral("0000  00 B0 11 17 70")));
        QCOMPARE(hex.extraSelections().size(), 2);  // the hex and the ASCII of one line
        QCOMPARE(hex.extraSelections().front().cursor.selectedText(), QStringLiteral("17 70"));
        // The header says where the section began (the run's first packet) and what is lit.
        QCOMPARE(hex.HeaderText(),
                 QStringLiteral("Section at packet 0, 20 bytes; selected 0003 to 0004 (2 bytes)"));
        QVERIFY(hex.findChild<QLabel*>(QStringLiteral("SectionHexHeader"))->isVisible());

        // The second program's PID: the click lands on its second byte.
        const TreeNode* loop = Child(pat, "program_loop");
        const TreeNode* pid = Child(loop->child(1), "program_map_PID");
        QVERIFY(pid);
        const uint32_t target = pid->facts().offset + 1;
        QSignalSpy clicked(&hex, &SectionHexView::byteClicked);
        const size_t per_line = hex.bytes_per_line();
        QTextCursor at(hex.document()->findBlockByNumber(int(target / per_line)));
        at.setPosition(at.block().position() + 6 + 3 * int(target % per_line));
        const QPoint point = hex.cursorRect(at).center() + QPoint(2, 0);
        QTest::mouseClick(hex.viewport(), Qt::LeftButton, {}, point);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.front().front().toUInt(), target);
        QCOMPARE(pat->DeepestCovering(target), pid);

        // A node outside every section empties the pane.
        hex.ShowNode(view.tree().first());
        QVERIFY(!hex.section());
        QVERIFY(hex.toPlainText().isEmpty());
        QVERIFY(hex.HeaderText().isEmpty());
    }

    // The tree is synced after every decoder call: the pane must not redraw
    // (nor scroll back) while its node shows the same bytes.
    void theSameNodeShownAgainIsNotRedrawn() {
        static const std::vector<uint8_t> bytes(400, 0x47);
        TextTree tree;
        TreeNode* section = AddSection(tree, bytes, 0, -1);
        TreeNode* field = tree.AddTreeNode(section, "field");
        field->facts().kind = NodeKind::Field;
        field->facts().has_range = true;
        field->facts().offset = 2;
        field->facts().length = 2;

        SectionHexView hex;
        hex.resize(700, 120);
        hex.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hex));
        struct PaintCount : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) ++paints;
                return false;
            }
        } count;
        hex.viewport()->installEventFilter(&count);
        for (const TreeNode* shown : std::initializer_list<const TreeNode*>{field, nullptr}) {
            hex.ShowNode(shown);
            QTest::qWait(50);
            // Scrolled away by the user: a refresh leaves the pane where it is.
            hex.verticalScrollBar()->setValue(hex.verticalScrollBar()->maximum());
            QTest::qWait(50);
            const int scrolled = hex.verticalScrollBar()->value();
            count.paints = 0;
            for (int i = 0; i < 20; ++i) {
                hex.ShowNode(shown);
                QTest::qWait(5);
            }
            QCOMPARE(count.paints, 0);
            QCOMPARE(hex.verticalScrollBar()->value(), scrolled);
        }
        // Another range of the same section is lit at once.
        hex.ShowNode(section);
        QCOMPARE(hex.highlight_length(), 400u);
    }

    // A click on a byte of a field that has no line of its own lights that
    // field alone and names it; showing its node again keeps it lit.
    void aFieldWithoutALineIsLitAndNamed() {
        static const std::vector<uint8_t> bytes(24, 0x41);
        TextTree tree;
        TreeNode* section = AddSection(tree, bytes, 5, 1000);
        TreeNode* descriptor = tree.AddTreeNode(section, "tag = 86 [0x56]");
        NodeFacts& f = descriptor->facts();
        f.kind = NodeKind::Descriptor;
        f.has_range = true;
        f.offset = 4;
        f.length = 12;
        f.unshown.push_back({"ISO_639_language_code", 11, 3, std::nullopt});

        SectionHexView hex;
        hex.resize(700, 200);
        hex.ShowNodeAt(descriptor, 6);  // a byte with a line: the whole descriptor
        QCOMPARE(hex.highlight_offset(), 4u);
        QCOMPARE(hex.highlight_length(), 12u);
        hex.ShowNodeAt(descriptor, 12);
        QCOMPARE(hex.highlight_offset(), 11u);
        QCOMPARE(hex.highlight_length(), 3u);
        QCOMPARE(hex.HeaderText(),
                 QStringLiteral("Section at packet 5, file offset 1000 (0x3E8), 24 bytes; selected "
                                "000B to 000D (3 bytes): ISO_639_language_code (no line of its "
                                "own)"));
        hex.ShowNode(descriptor);
        QCOMPARE(hex.highlight_offset(), 11u);
        hex.ShowNode(section);
        QCOMPARE(hex.highlight_length(), 24u);
        QVERIFY(!hex.HeaderText().contains(QStringLiteral("no line")));
    }
};

}  // namespace zentrio::test

QTEST_MAIN(zentrio::test::SectionHexViewTest)
#include "section_hex_view_test.moc"
