// The tree control's model over a Tables view that grows section by section.
#include <QAbstractItemModelTester>
#include <QTreeView>
#include <QtTest>

#include "analysis/tables/decode_packet.h"
#include "core/clock.h"
#include "present/tree/tables_view.h"
#include "present/tree/tree_model.h"
#include "tests/support/section_builder.h"

namespace zentrio::test {

class TreeModelTest : public QObject {
    Q_OBJECT

    void feed(TablesContext& ctx, TablesView& view, uint16_t pid, const Bytes& section) {
        for (const auto& p : packetize(pid, section, cc_[pid])) {
            uint16_t got = 0;
            if (decode_packet(ctx, p.data(), p.size(), got) == kDecodeOk) view.HandleTablePid(got);
        }
    }
    uint8_t cc_[8192] = {};

  private slots:
    void modelFollowsTheTablesViewAndKeepsExpansion() {
        ManualClock clock;
        AnalysisState state{clock, 1 << 16};
        TablesContext ctx{state};
        tables_init(ctx);
        EpgStore epg;
        TablesView view(ctx, epg);
        TreeModel model(view.tree());
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTreeView widget;
        model.attach(&widget);

        feed(ctx, view, 0, pat_section(7, 1, {{1, 0x100}}));
        feed(ctx, view, 16, network_section(0x40, 5, 1, {}, {{1, 2}}, 0, 1));
        feed(ctx, view, 0x100, pmt_section(1, 1, 0x101, {{0x02, 0x101}}));
        QCOMPARE(model.rowCount(), 1);
        const QModelIndex root = model.index(0, 0);
        QCOMPARE(model.data(root).toString(), QStringLiteral("Tables"));
        QCOMPARE(model.rowCount(root), 3);
        QVERIFY(widget.isExpanded(root));

        // Expanding in the widget marks the node; a later rebuild keeps it open.
        const QModelIndex nit = model.index_of(view.tree().FindNodeAtLevel("NIT", 1));
        QVERIFY(nit.isValid());
        QCOMPARE(model.parent(nit), root);
        widget.expand(nit);
        QVERIFY(view.tree().FindNodeAtLevel("NIT", 1)->expanded());
        feed(ctx, view, 16, network_section(0x40, 5, 1, {}, {{1, 2}}, 1, 1));
        QVERIFY(widget.isExpanded(model.index_of(view.tree().FindNodeAtLevel("NIT", 1))));

        // Switching views swaps the whole tree under the model.
        view.SwitchView(kServicesView);
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("Services"));
        view.SwitchView(kTablesView);
        QVERIFY(widget.isExpanded(model.index_of(view.tree().FindNodeAtLevel("NIT", 1))));
        QCOMPARE(model.data(model.index(0, 0), TreeModel::kImageIndexRole).toInt(), -1);
    }
};

}  // namespace zentrio::test

QTEST_MAIN(zentrio::test::TreeModelTest)
#include "tree_model_test.moc"
