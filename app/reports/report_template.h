#pragma once
// The report's templates: one JSON file per section (app/reports/templates),
// each a list of pages with their items placed in millimetres inside the
// margins, and at most one data band that flows over continuation pages.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zentrio::report {

enum class ItemType { Text, Caption, Picture, Table };

struct TemplateItem {
    ItemType type = ItemType::Text;
    double x = 0, y = 0, w = 0, h = 0;  // mm; a table's size follows its cells
    QString text;                       // texts: with "[variable]" fields
    QString name;                       // pictures and tables: what fills them
    double size = 10;                   // font size, points
    bool bold = false;
    Qt::Alignment align = Qt::AlignLeft;
    // Tables.
    std::vector<double> columns;
    std::vector<double> row_heights;  // per row; else row_height for all
    double row_height = 5;
    int rows = 0;  // fixed row count (empty rows framed); 0: the data's
    int bold_column = -1;
    QString banner;  // a bold row across every column above the header
    std::vector<QStringList> header;
};

struct FlowColumn {
    double w = 20;
    Qt::Alignment align = Qt::AlignLeft;
};

struct TemplateFlow {
    QString dataset;
    double y = 0;  // where the band starts on the first page
    double row_height = 5;
    double header_height = 0;  // 0: row_height
    double size = 10;
    QString banner;
    std::vector<QStringList> header_rows;
    std::vector<FlowColumn> columns;
    // Rows whose first cell is not indented are list headings, in bold.
    bool bold_rows_without_indent = false;
};

struct TemplatePage {
    bool landscape = false;
    double title_band = 12;  // mm under the page title where continuation pages start
    std::vector<TemplateItem> items;
    std::optional<TemplateFlow> flow;
};

struct ReportTemplate {
    QString name;
    QString section;
    std::vector<TemplatePage> pages;
};

// Parses one template; nullopt with a message when it is not one.
std::optional<ReportTemplate> parse_template(const QByteArray& json, QString* error);
// The program's own templates, in report order: RF, TR 101 290, T2,
// Bitrate, Service, PCR.
const std::vector<ReportTemplate>& builtin_templates();

}  // namespace zentrio::report
