/*
 * Lays report templates out on A4 pages through a QPainter, working in millimetres inside the
 * margins and scaling by Geometry::mm. plan keeps only the templates whose section has data. It
 * splits each flowing page into row ranges by measuring every row's wrapped height. paint gives
 * each planned page its orientation and calls paint_page, which draws the title, the logo, the
 * fixed items (only on the first page of a flow), the flow rows, and a footer with the date and
 * "Page n/m". Pictures come from the caller's images first, then from chart, pie or meter facts.
 * write_pdf drives the whole process into a 600 dpi PDF.
 */
#include "app/reports/report_renderer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <algorithm>

#include "app/reports/chart_painter.h"
#include "app/widgets/brand_mark.h"

namespace zentrio::report {

namespace {

// A4 inside the margins, in mm.
constexpr double kA4Short = 210 - 2 * kMarginMm;
constexpr double kA4Long = 297 - 2 * kMarginMm;
constexpr double kTitleW = 42, kTitleH = 6, kLogoW = 53, kLogoH = 10;
constexpr double kFooterH = 5;
// Data bands stop this far above the bottom: the footer's room.
constexpr double kFlowBottomGap = 7;
// The blank kept on each side of a cell's text, also counted when row heights are measured.
constexpr double kCellPadMm = 0.8;
constexpr double kTitlePt = 12, kFooterPt = 8, kCaptionPt = 10;
constexpr double kFrameMm = 0.2;

QFont arial(double pt, bool bold = false, bool underline = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(pt);
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

// An empty row that gives framed blank cells when a fixed table asks for more rows than its data
// has.
const std::vector<std::string> kNoRow;

}  // namespace

// For example, at 600 dpi mm is 600 / 25.4 ≈ 23.62, so a 10 mm width becomes about 236 device
// units.
struct ReportRenderer::Geometry {
    double mm = 1;  // device units per mm
    double width = kA4Short, height = kA4Long;
    QRectF rect(double x, double y, double w, double h) const {
        return QRectF(x * mm, y * mm, w * mm, h * mm);
    }
};

ReportRenderer::ReportRenderer(const ReportFacts& facts, RenderOptions options,
                               const std::vector<ReportTemplate>& templates)
    : facts_(facts), options_(std::move(options)), templates_(templates) {}

// Matches "[name]" with no bracket inside and looks the name up in the variables without regard to
// case, so "[Standard]" finds "standard". Unknown names are copied as written. In "[[a]" only
// "[a]" matches.
QString ReportRenderer::expand(const QString& text) const {
    static const QRegularExpression field(QStringLiteral("\\[([^\\]\\[]+)\\]"));
    QString out;
    qsizetype at = 0;
    for (auto it = field.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        const QString name = m.captured(1);
        bool found = false;
        for (const auto& [key, value] : facts_.variables) {
            if (QString::fromStdString(key).compare(name, Qt::CaseInsensitive) == 0) {
                out += QString::fromStdString(value);
                found = true;
                break;
            }
        }
        if (!found) out += m.captured(0);
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

double ReportRenderer::row_height(const TemplateFlow& flow, const std::vector<std::string>& row,
                                  QPaintDevice& device) const {
    // Heights are worked out in device units, then turned back to millimetres to compare with the
    // template's values.
    const double mm = device.logicalDpiY() / 25.4;
    const QFontMetricsF fm(arial(flow.size, true), &device);
    double h = flow.row_height;
    for (size_t c = 0; c < flow.columns.size() && c < row.size(); ++c) {
        const double w = (flow.columns[c].w - 2 * kCellPadMm) * mm;
        const QRectF need =
            fm.boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, QString::fromStdString(row[c]));
        // The wrapped text height is measured in the bold flow font at the column width minus the
        // padding on both sides. One padding's worth (0.8 mm) is added, and the result never drops
        // below the flow's fixed row height.
        h = std::max(h, need.height() / mm + 2 * kCellPadMm * 0.5);
    }
    return h;
}

std::vector<PlannedPage> ReportRenderer::plan(QPaintDevice& device) const {
    std::vector<PlannedPage> pages;
    for (const ReportTemplate& t : templates_) {
        // A template whose section is absent or false gives no pages at all.
        if (!facts_.has(t.section.toStdString())) continue;
        for (const TemplatePage& page : t.pages) {
            if (!page.flow) {
                pages.push_back({&t, &page, false, 0, 0});
                continue;
            }
            const TemplateFlow& flow = *page.flow;
            const auto found = facts_.datasets.find(flow.dataset.toStdString());
            const size_t rows = found == facts_.datasets.end() ? 0 : found->second.size();
            // The flow's bottom limit depends on orientation: a landscape page uses the short side
            // for its height.
            const double bottom = (page.landscape ? kA4Short : kA4Long) - kFlowBottomGap;
            // Room taken by the banner row plus the header rows, drawn again on every continuation
            // page.
            const double header =
                (flow.banner.isEmpty() ? 0 : flow.row_height) +
                double(flow.header_rows.size()) *
                    (flow.header_height > 0 ? flow.header_height : flow.row_height);
            size_t row = 0;
            bool continuation = false;
            // The do-while plans at least one page, even for an empty or missing dataset, so the
            // banner and headers still print.
            do {
                // Continuation pages start right under the title band instead of at the flow's own
                // y.
                double y = (continuation ? page.title_band : flow.y) + header;
                const size_t first = row;
                while (row < rows) {
                    const double h = row_height(flow, found->second[row], device);
                    // A row taller than a whole page still gets one.
                    if (y + h > bottom && row > first) break;
                    y += h;
                    ++row;
                }
                // The page covers rows [first, row), and the next pass picks up at row.
                pages.push_back({&t, &page, continuation, first, row});
                continuation = true;
            } while (row < rows);
        }
    }
    return pages;
}

bool ReportRenderer::paint(QPagedPaintDevice& device, QString* error) const {
    const std::vector<PlannedPage> pages = plan(device);
    if (pages.empty()) {
        *error = QStringLiteral("The report has no pages.");
        return false;
    }
    auto layout_for = [](const PlannedPage& p) {
        return QPageLayout(QPageSize(QPageSize::A4),
                           p.page->landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                           QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                           QPageLayout::Millimeter);
    };
    // The first page's layout must be set before the painter begins, because later pages change it
    // only just before newPage.
    device.setPageLayout(layout_for(pages.front()));
    QPainter p;
    if (!p.begin(&device)) {
        *error = QStringLiteral("The report cannot be written.");
        return false;
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            device.setPageLayout(layout_for(pages[i]));
            if (!device.newPage()) {
                *error = QStringLiteral("The report cannot be written.");
                return false;
            }
        }
        Geometry g;
        // The scale is read for each page after its layout is set.
        g.mm = device.logicalDpiX() / 25.4;
        g.width = pages[i].page->landscape ? kA4Long : kA4Short;
        g.height = pages[i].page->landscape ? kA4Short : kA4Long;
        paint_page(p, g, pages[i], int(i) + 1, int(pages.size()));
    }
    // The result of end() becomes the result of paint, so a failure to finish writing shows up as
    // false.
    return p.end();
}

void ReportRenderer::paint_page(QPainter& p, const Geometry& g, const PlannedPage& page, int number,
                                int count) const {
    p.setPen(Qt::black);
    p.setFont(arial(kTitlePt, true));
    p.drawText(g.rect(0, 0, kTitleW + 20, kTitleH), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromLatin1(kReportTitle));
    paint_logo(p, g.rect(g.width - kLogoW, 0, kLogoW, kLogoH));

    // Fixed items belong to the first page of a flow only, and continuation pages show just the
    // title, the logo, the flow and the footer.
    if (!page.continuation)
        for (const TemplateItem& item : page.page->items) paint_item(p, g, item);
    if (page.page->flow) paint_flow(p, g, page);

    p.setPen(Qt::black);
    p.setFont(arial(kFooterPt));
    const QRectF footer = g.rect(0, g.height - kFooterH, g.width, kFooterH);
    // The date and time go on the left and the page counter on the right of the same footer box.
    p.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, options_.date + ' ' + options_.time);
    p.drawText(footer, Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Page %1/%2").arg(number).arg(count));
}

void ReportRenderer::paint_item(QPainter& p, const Geometry& g, const TemplateItem& item) const {
    const QRectF r = g.rect(item.x, item.y, item.w, item.h);
    switch (item.type) {
        case ItemType::Text:
            p.setPen(Qt::black);
            p.setFont(arial(item.size, item.bold));
            // Text items wrap inside their frame and are centred vertically, with the template's
            // horizontal alignment.
            p.drawText(r, int(item.align) | Qt::AlignVCenter | Qt::TextWordWrap, expand(item.text));
            break;
        case ItemType::Caption:
            p.setPen(Qt::black);
            p.setFont(arial(kCaptionPt, true, true));
            p.drawText(r, int(item.align) | Qt::AlignVCenter, expand(item.text));
            break;
        case ItemType::Picture:
            paint_picture(p, g, item.name, r);
            break;
        case ItemType::Table:
            paint_table(p, g, item);
            break;
    }
}

namespace {

// One framed cell; the text shrinks a little before it wraps.
void cell(QPainter& p, const QRectF& r, double mm, const QString& text, double pt, bool bold,
          Qt::Alignment align) {
    p.setPen(QPen(Qt::black, kFrameMm * mm));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    // An empty cell draws just its frame.
    if (text.isEmpty()) return;
    const QRectF inner = r.adjusted(kCellPadMm * mm, 0, -kCellPadMm * mm, 0);
    QFont f = arial(pt, bold);
    // The font shrinks in half-point steps while the text is too wide, and the smallest size tried
    // stays above three quarters of pt. For pt 10, sizes 10, 9.5, 9, 8.5 and 8 are tried, and text
    // still too wide at 8 wraps at 8.
    for (double size = pt; size > pt * 0.75; size -= 0.5) {
        f.setPointSizeF(size);
        if (QFontMetricsF(f, p.device()).horizontalAdvance(text) <= inner.width()) break;
    }
    p.setFont(f);
    p.drawText(inner, int(align) | Qt::AlignVCenter | Qt::TextWordWrap, text);
}

}  // namespace

void ReportRenderer::paint_table(QPainter& p, const Geometry& g, const TemplateItem& item) const {
    const auto found = facts_.tables.find(item.name.toStdString());
    // A table the facts do not have is left out, as its section asks.
    if (found == facts_.tables.end()) return;
    const Rows& data = found->second;
    double width = 0;
    // The total column width sets the width of the banner.
    for (double w : item.columns) width += w;
    double y = item.y;
    auto height_of = [&](size_t r) {
        // Per-row heights from the template override the common row height, while banner and
        // header rows always use the common height.
        return r < item.row_heights.size() ? item.row_heights[r] : item.row_height;
    };
    if (!item.banner.isEmpty()) {
        cell(p, g.rect(item.x, y, width, item.row_height), g.mm, item.banner, 10, true,
             Qt::AlignHCenter);
        y += item.row_height;
    }
    for (const QStringList& header : item.header) {
        double x = item.x;
        for (size_t c = 0; c < item.columns.size(); ++c) {
            cell(p, g.rect(x, y, item.columns[c], item.row_height), g.mm,
                 c < size_t(header.size()) ? header[qsizetype(c)] : QString(), 10, true,
                 Qt::AlignHCenter);
            x += item.columns[c];
        }
        y += item.row_height;
    }
    // A template row count fixes the table's length. Extra data rows are not drawn, and missing
    // ones print as empty frames.
    const size_t rows = item.rows > 0 ? size_t(item.rows) : data.size();
    for (size_t r = 0; r < rows; ++r) {
        const std::vector<std::string>& row = r < data.size() ? data[r] : kNoRow;
        double x = item.x;
        for (size_t c = 0; c < item.columns.size(); ++c) {
            // The bold column is also left-aligned, while every other cell is centred.
            const bool bold = int(c) == item.bold_column;
            cell(p, g.rect(x, y, item.columns[c], height_of(r)), g.mm,
                 c < row.size() ? QString::fromStdString(row[c]) : QString(), 10, bold,
                 bold ? Qt::AlignLeft : Qt::AlignHCenter);
            x += item.columns[c];
        }
        y += height_of(r);
    }
}

void ReportRenderer::paint_flow(QPainter& p, const Geometry& g, const PlannedPage& page) const {
    const TemplateFlow& flow = *page.page->flow;
    double width = 0;
    for (const FlowColumn& c : flow.columns) width += c.w;
    // Centred across the page when narrower.
    const double left = std::max(0.0, (g.width - width) / 2);
    // The flow starts at the same y that plan used, so its page breaks still fit.
    double y = page.continuation ? page.page->title_band : flow.y;
    if (!flow.banner.isEmpty()) {
        cell(p, g.rect(left, y, width, flow.row_height), g.mm, flow.banner, flow.size, true,
             Qt::AlignHCenter);
        y += flow.row_height;
    }
    const double header_h = flow.header_height > 0 ? flow.header_height : flow.row_height;
    for (const QStringList& header : flow.header_rows) {
        double x = left;
        for (size_t c = 0; c < flow.columns.size(); ++c) {
            cell(p, g.rect(x, y, flow.columns[c].w, header_h), g.mm,
                 c < size_t(header.size()) ? header[qsizetype(c)] : QString(), flow.size, true,
                 Qt::AlignHCenter);
            x += flow.columns[c].w;
        }
        y += header_h;
    }
    const auto found = facts_.datasets.find(flow.dataset.toStdString());
    // Without its dataset, the flow shows only its banner and headers.
    if (found == facts_.datasets.end()) return;
    for (size_t r = page.first_row; r < page.end_row && r < found->second.size(); ++r) {
        const std::vector<std::string>& row = found->second[r];
        // Rows are measured again with the same function plan used, so each page holds exactly its
        // planned rows.
        const double h = row_height(flow, row, *p.device());
        const bool heading =
            flow.bold_rows_without_indent && !row.empty() && !row[0].starts_with(' ');
        double x = left;
        for (size_t c = 0; c < flow.columns.size(); ++c) {
            cell(p, g.rect(x, y, flow.columns[c].w, h), g.mm,
                 c < row.size() ? QString::fromStdString(row[c]) : QString(), flow.size, heading,
                 flow.columns[c].align);
            x += flow.columns[c].w;
        }
        y += h;
    }
}

void ReportRenderer::paint_picture(QPainter& p, const Geometry& g, const QString& name,
                                   const QRectF& r) const {
    // A caller's image under this name wins over any chart facts. A null image draws nothing and
    // does not fall back to them.
    if (const auto image = options_.images.find(name); image != options_.images.end()) {
        const QImage& img = image->second;
        if (img.isNull()) return;
        // Centred at its own proportions, never larger than its frame.
        const QSizeF size = QSizeF(img.size()).scaled(r.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2,
                           size.width(), size.height()),
                    img);
        return;
    }
    const std::string key = name.toStdString();
    if (const auto c = facts_.charts.find(key); c != facts_.charts.end()) {
        paint_chart(p, r, g.mm, c->second);
    } else if (const auto pie = facts_.pies.find(key); pie != facts_.pies.end()) {
        paint_pie(p, r, g.mm, pie->second);
    } else if (name == QLatin1String("IndicatorsPic")) {
        paint_meters(p, r, g.mm, facts_.meters);
    }
}

bool write_pdf(const QString& path, const ReportFacts& facts, const RenderOptions& options,
               QString* error) {
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("Zentrio"));
    writer.setTitle(QStringLiteral("Zentrio report"));
    // Painting at 600 dpi makes Geometry::mm about 23.6 device units per millimetre.
    writer.setResolution(600);
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
    const ReportRenderer renderer(facts, options);
    // When painting fails, the message from paint is passed through the error pointer.
    if (!renderer.paint(writer, error)) return false;
    return true;
}

}  // namespace zentrio::report
