#pragma once
// Lays a report's facts out by its templates and paints the pages: the
// title and logo at the top of every page, the footer with date, time and
// "Page n/m", the items of each page and the data bands, continued on as
// many pages as their rows need. Paints onto a PDF writer or a printer.
#include <QImage>
#include <QPagedPaintDevice>
#include <QString>
#include <map>
#include <vector>

#include "app/reports/report_facts.h"
#include "app/reports/report_template.h"

namespace zentrio::report {

inline constexpr const char* kReportTitle = "Zentrio v.1.0";
inline constexpr double kMarginMm = 10;

struct RenderOptions {
    QString date;  // footer: "dd/mm/yyyy"
    QString time;  // footer: "hh:nn:ss"
    // Pictures given as images instead of being drawn from the facts (the
    // window's own indicator panel).
    std::map<QString, QImage> images;
};

struct PlannedPage {
    const ReportTemplate* report = nullptr;
    const TemplatePage* page = nullptr;
    bool continuation = false;
    size_t first_row = 0, end_row = 0;  // the flow's rows on this page
};

class ReportRenderer {
  public:
    ReportRenderer(const ReportFacts& facts, RenderOptions options,
                   const std::vector<ReportTemplate>& templates = builtin_templates());

    // The pages for this device (row heights follow its font metrics).
    std::vector<PlannedPage> plan(QPaintDevice& device) const;
    // Paints every page; false with a message when the device refuses.
    bool paint(QPagedPaintDevice& device, QString* error) const;

    // "[name]" fields replaced by the facts' variables (case ignored).
    QString expand(const QString& text) const;

  private:
    struct Geometry;
    double row_height(const TemplateFlow& flow, const std::vector<std::string>& row,
                      QPaintDevice& device) const;
    void paint_page(QPainter& p, const Geometry& g, const PlannedPage& page, int number,
                    int count) const;
    void paint_item(QPainter& p, const Geometry& g, const TemplateItem& item) const;
    void paint_table(QPainter& p, const Geometry& g, const TemplateItem& item) const;
    void paint_flow(QPainter& p, const Geometry& g, const PlannedPage& page) const;
    void paint_picture(QPainter& p, const Geometry& g, const QString& name, const QRectF& r) const;

    const ReportFacts& facts_;
    RenderOptions options_;
    const std::vector<ReportTemplate>& templates_;
};

// The whole report into a PDF file.
bool write_pdf(const QString& path, const ReportFacts& facts, const RenderOptions& options,
               QString* error);

}  // namespace zentrio::report
