// The PDF report as a reader gets it: its text through pdftotext, its
// pages through pdftoppm, checked region by region.
#include <QGuiApplication>
#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/reports/chart_painter.h"
#include "app/reports/report_renderer.h"

using namespace zentrio::report;

namespace {

// Runs an external tool and returns its standard output. A tool that is absent, runs past 60 s or
// exits non-zero yields an empty string, which the callers' checks then fail on.
QString run_tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Report facts with every section switched on and each table, dataset, chart, pie and meter the
// templates read. pid_rows sets the length of the Bitrate dataset, so a large count forces
// continuation pages.
ReportFacts sample_facts(int pid_rows) {
    ReportFacts f;
    for (const char* s :
         {kSectionRf, kSectionT2, kSectionBitrate, kSectionService, kSectionPcr, kSectionEtr})
        f.sections[s] = true;
    f.variables = {{"source", "CT, MUX 21"},
                   {"standard", "DVB-T2"},
                   {"constellation", "QAM256"},
                   {"freq", "626.000 MHz"},
                   {"band", "Bandwidth: 8 MHz"},
                   {"bitrate", "27.65 MBit/s"},
                   {"sec_chart", "Echoes"},
                   {"pcrPID", "PID 0x100 (256)"},
                   {"start", "01/02/2026 10:00:00"},
                   {"end", "01/02/2026 10:01:00"},
                   {"span", "0:01:00"}};
    f.tables["RFTableObj"] = {{"Standard", "DVB-T2"}, {"Constellation", "QAM256"}};
    f.tables["EchoesTableObj"] = {{"Location", "0.0", "1.2"}, {"Amplitude", "100", "12"}};
    f.tables["ErrorTableObj"] = {{"Min", "60.10"}, {"Average", "61.00"}, {"Max", "62.00"}};
    f.tables["T2StatusTableObj"] = {{"1.1.1", "SISO"}};
    f.tables["T2FEFTableObj"] = {{"No"}};
    f.datasets["T2"] = {{"0", "Data type 1", "0", "TS", "2/3", "QAM256"}};
    for (int i = 0; i < pid_rows; ++i) {
        char pid[32];
        // PIDs are formatted as "0x%04X (%d)", so row 2 reads "0x0002 (2)", the text the PDF check
        // looks for.
        std::snprintf(pid, sizeof pid, "0x%04X (%d)", i, i);
        f.datasets["Bitrate"].push_back({pid, "0x1 (1)", "1.25 Mbit/s", "No", "No", "Video"});
    }
    f.datasets["Service"] = {
        {"1", "ZDF HD", "0x0001 (1)", "digital television (0x01)", "ZDF", "No", "8.12 Mbit/s"}};
    f.datasets["PCR"] = {{"0x100 (256) ", "0x1 (1)"}};
    f.datasets["Etr"] = {{"Priority Level 1", "3"}, {"    1.4 Continuity_count_error", "3"}};
    ChartFacts line;
    line.series.push_back(
        {"Overall Bitrate", 0xFF0000, SeriesStyle::Line, true, true, {{0, 20}, {1, 22}, {2, 21}}});
    line.legend = true;
    // The same one-series line chart fills every chart slot, so each picture has something to
    // draw.
    for (const char* name : {"BitratePic", "PCR_T_Pic", "PCR_L_Pic", "PCR_R_Pic",
                             "ConstellationPic", "EchoesPic", "FFTPic"})
        f.charts[name] = line;
    f.pies["ServicePic"] = {"", {{"ZDF HD (1) - 8.12 Mbit/s", 8.12e6}, {"3sat (2)", 4e6}}};
    // The second meter has no value and empty text, covering a meter that was never read.
    f.meters = {{"SSI", 0, 100, 80.0, "80 %"}, {"SQI", 0, 100, std::nullopt, ""}};
    return f;
}

// Counts pixels darker than grey level 160 inside a region given as fractions of the page. The
// fractions are scaled to pixels and truncated, so on a 330 px wide page a share x of 0.5 starts
// at column 165. QRect's bottom and right are inclusive, so the loops cover exactly width by
// height pixels.
int dark_pixels(const QImage& img, const QRectF& share) {
    const QRect r(int(share.x() * img.width()), int(share.y() * img.height()),
                  int(share.width() * img.width()), int(share.height() * img.height()));
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(img.pixel(x, y)) < 160) ++n;
    return n;
}

}  // namespace

class ReportRenderTest : public QObject {
    Q_OBJECT
  private slots:
    // The built-in templates must come in this order. The parser rejects an unknown item type and
    // names it in the error, and it also rejects text that is not JSON and a template with an
    // empty page list.
    void templates_are_the_programs_data() {
        const auto& t = builtin_templates();
        QStringList names;
        for (const ReportTemplate& r : t) names << r.name;
        QCOMPARE(names, (QStringList{"RF_rpt", "ETR_rpt", "T2_rpt", "Bitrate_rpt", "Service_rpt",
                                     "PCR_rpt"}));
        QString error;
        QVERIFY(!parse_template("{\"pages\": [{\"items\": [{\"type\": \"box\"}]}]}", &error));
        QVERIFY(error.contains(QStringLiteral("box")));
        QVERIFY(!parse_template("not json", &error));
        QVERIFY(!parse_template("{\"pages\": []}", &error));
    }

    // Bracketed variable names match whatever their case: "[PCRpid]" finds "pcrPID". A name with
    // no fact, such as "[unknown]", is left in the text untouched.
    void variables_are_expanded_whatever_their_case() {
        ReportFacts f;
        f.variables["pcrPID"] = "PID 0x100";
        const ReportRenderer r(f, {});
        QCOMPARE(r.expand(QStringLiteral("PCR - [PCRpid] [unknown]")),
                 QStringLiteral("PCR - PID 0x100 [unknown]"));
    }

    // Ticks fall on round steps inside the range. From 0 to 10 with 5 asked for, the step is 2.
    // From -512 to 512 with 8 asked for, the step is 200 and only ±400 fit. An empty range gives
    // no ticks.
    void ticks_are_round() {
        QCOMPARE(nice_ticks(0, 10, 5), (std::vector<double>{0, 2, 4, 6, 8, 10}));
        QCOMPARE(nice_ticks(-512, 512, 8), (std::vector<double>{-400, -200, 0, 200, 400}));
        QVERIFY(nice_ticks(1, 1, 5).empty());
    }

    // plan lays pages out against the paint device it is given, so a high-resolution PdfWriter
    // stands in for the real output. The RF report takes two pages and T2 one.
    void pages_follow_sections_and_rows() {
        // 150 PID rows need continuation pages; without DVB-T2 its page goes.
        ReportFacts f = sample_facts(150);
        QTemporaryDir dir;
        QPdfWriter probe(dir.filePath(QStringLiteral("probe.pdf")));
        probe.setResolution(600);
        const auto full = ReportRenderer(f, {}).plan(probe);
        QStringList names;
        for (const PlannedPage& p : full)
            names << p.report->name + (p.continuation ? QStringLiteral("+") : QString());
        QCOMPARE(names.mid(0, 6), (QStringList{"RF_rpt", "RF_rpt", "ETR_rpt", "T2_rpt",
                                               "Bitrate_rpt", "Bitrate_rpt+"}));
        QVERIFY(names.count(QStringLiteral("Bitrate_rpt+")) >= 2);
        size_t rows = 0;
        // The Bitrate rows over all of its pages must add up to the 150 given, so every row lands
        // on exactly one page.
        for (const PlannedPage& p : full)
            if (p.report->name == QLatin1String("Bitrate_rpt")) rows += p.end_row - p.first_row;
        QCOMPARE(rows, size_t{150});
        f.sections[kSectionT2] = false;
        f.sections[kSectionRf] = false;
        const auto file_only = ReportRenderer(f, {}).plan(probe);
        QCOMPARE(file_only.front().report->name, QStringLiteral("ETR_rpt"));
        // Turning off RF and T2 drops exactly the two RF pages and the one T2 page, and ETR then
        // opens the report.
        QCOMPARE(file_only.size() + 3, full.size());
    }

    void pdf_text_and_pages() {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        RenderOptions o{QStringLiteral("01/02/2026"), QStringLiteral("10:01:00"), {}};
        QString error;
        // With only three PID rows the report is eight pages, which the "Page 8/8" footer below
        // confirms.
        QVERIFY2(write_pdf(pdf, sample_facts(3), o, &error), qPrintable(error));
        // -layout keeps each line's words together, so whole phrases such as the source line can
        // be matched.
        const QString text = run_tool(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(!text.isEmpty());
        for (const char* expected :
             {"Zentrio v.1.0",
              "RF Source: CT, MUX 21",
              "DVB-T2, Frequency: 626.000 MHz, Bandwidth: 8 MHz, Bitrate: 27.65 MBit/s",
              "Constellation QAM256",
              "Measured Values",
              "RSSI",
              "dBµV",
              "FFT",
              "Echoes",
              "TR 101 290",
              "Continuity_count_error",
              "Analysis from 01/02/2026 10:00:00",
              "PLP Info",
              "FEC Type",
              "Static",
              "System ID",
              "Repetition",
              "0x0002 (2)",
              "1.25 Mbit/s",
              "ZDF HD",
              "digital television (0x01)",
              "PCR - PID 0x100 (256)",
              "Service ID",
              "01/02/2026 10:01:00",
              "Page 1/8",
              "Page 8/8"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);

        // Page 1 as a picture: title at the top left, logo at the top right,
        // footer at the bottom, nothing in the margins.
        const QString png = dir.filePath(QStringLiteral("page"));
        // Only page 1 is rasterised, at 40 dpi. That is coarse, but enough to find ink in a
        // region.
        run_tool(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"),
                  QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                  QStringLiteral("1"), pdf, png});
        QImage page(png + QStringLiteral("-1.png"));
        // The page number in the output name may be padded, so both "-1" and "-01" are tried.
        if (page.isNull()) page.load(png + QStringLiteral("-01.png"));
        QVERIFY(!page.isNull());
        QVERIFY(page.width() < page.height());  // portrait
        // The margin as a fraction of an A4 page: 10 mm of 210 mm across and 10 mm of 297 mm down.
        // The regions below are measured in millimetres the same way.
        const double mx = 10.0 / 210, my = 10.0 / 297;
        QVERIFY(dark_pixels(page, {mx, my, 40.0 / 210, 6.0 / 297}) > 10);  // title
        QVERIFY(dark_pixels(page, {1 - mx - 20.0 / 210, my, 20.0 / 210, 10.0 / 297}) > 10);  // logo
        QVERIFY(dark_pixels(page, {mx, 1 - my - 5.0 / 297, 40.0 / 210, 5.0 / 297}) > 5);  // footer
        QVERIFY(dark_pixels(page, {1 - mx - 20.0 / 210, 1 - my - 5.0 / 297, 20.0 / 210,
                                   5.0 / 297}) > 5);  // "Page 1/8"
        // The outer 80 % of each margin band must hold no dark pixel. This is checked for the top,
        // bottom, left and right edges in turn.
        QCOMPARE(dark_pixels(page, {0, 0, 1, my * 0.8}), 0);
        QCOMPARE(dark_pixels(page, {0, 1 - my * 0.8, 1, my * 0.8}), 0);
        QCOMPARE(dark_pixels(page, {0, 0, mx * 0.8, 1}), 0);
        QCOMPARE(dark_pixels(page, {1 - mx * 0.8, 0, mx * 0.8, 1}), 0);
    }

    // A path under a folder that does not exist must make write_pdf fail with a message rather
    // than silently.
    void unwritable_file_is_an_error() {
        QString error;
        QVERIFY(
            !write_pdf(QStringLiteral("/nonexistent-folder/r.pdf"), sample_facts(1), {}, &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_MAIN(ReportRenderTest)
#include "report_render_test.moc"
