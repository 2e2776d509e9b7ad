/*
 * Turns the JSON report templates into ReportTemplate values and loads the program's built-in set.
 * parse_template reads the root's name and section, then each page's orientation, title band,
 * items through parse_item and optional flow through parse_flow. The first bad item, a flow
 * without columns or an empty page list ends it with nullopt and a message in error, which must
 * point to a string. builtin_templates registers the resource, parses the six bundled files into a
 * static list on its first call, and stops the program if any of them fails.
 */
#include "app/reports/report_template.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <utility>

// Resources of a static library are registered by hand, outside any namespace.
static void init_report_templates() {
    Q_INIT_RESOURCE(report);
}

namespace zentrio::report {

namespace {

// builtin_templates returns the templates in this order.
constexpr std::array<const char*, 6> kBuiltins = {
    ":/reports/rf.json",      ":/reports/etr.json",     ":/reports/t2.json",
    ":/reports/bitrate.json", ":/reports/service.json", ":/reports/pcr.json"};

// Type names must match exactly, case included; parse_item rejects any other name.
const std::array<std::pair<const char*, ItemType>, 4> kItemTypes = {{
    {"text", ItemType::Text},
    {"caption", ItemType::Caption},
    {"picture", ItemType::Picture},
    {"table", ItemType::Table},
}};

const std::array<std::pair<const char*, Qt::Alignment>, 3> kAlignments = {{
    {"left", Qt::AlignLeft},
    {"center", Qt::AlignHCenter},
    {"right", Qt::AlignRight},
}};

// A missing, non-string or unknown value falls back to left, and so does a different case such as
// "Right", since the comparison is exact.
Qt::Alignment alignment(const QJsonValue& v) {
    for (const auto& [name, a] : kAlignments)
        if (v.toString() == QLatin1String(name)) return a;
    return Qt::AlignLeft;
}

// A non-numeric entry becomes 0; a missing or non-array value gives an empty list.
std::vector<double> numbers(const QJsonValue& v) {
    std::vector<double> out;
    for (const QJsonValue& n : v.toArray()) out.push_back(n.toDouble());
    return out;
}

// A non-array row yields an empty row, and a non-string cell yields empty text.
std::vector<QStringList> string_rows(const QJsonValue& v) {
    std::vector<QStringList> out;
    for (const QJsonValue& row : v.toArray()) {
        QStringList cells;
        for (const QJsonValue& c : row.toArray()) cells << c.toString();
        out.push_back(cells);
    }
    return out;
}

bool parse_item(const QJsonObject& o, TemplateItem& item, QString* error) {
    const QString type = o.value(QStringLiteral("type")).toString();
    bool known = false;
    for (const auto& [name, t] : kItemTypes) {
        if (type == QLatin1String(name)) {
            item.type = t;
            known = true;
        }
    }
    if (!known) {
        *error = QStringLiteral("unknown item type \"%1\"").arg(type);
        return false;
    }
    item.x = o.value(QStringLiteral("x")).toDouble();
    item.y = o.value(QStringLiteral("y")).toDouble();
    item.w = o.value(QStringLiteral("w")).toDouble();
    item.h = o.value(QStringLiteral("h")).toDouble();
    item.text = o.value(QStringLiteral("text")).toString();
    item.name = o.value(QStringLiteral("name")).toString();
    item.size = o.value(QStringLiteral("size")).toDouble(10);
    // Captions default to bold and other items to plain, unless "bold" is given.
    item.bold = o.value(QStringLiteral("bold")).toBool(item.type == ItemType::Caption);
    item.align = alignment(o.value(QStringLiteral("align")));
    item.columns = numbers(o.value(QStringLiteral("columns")));
    item.row_heights = numbers(o.value(QStringLiteral("row_heights")));
    item.row_height = o.value(QStringLiteral("row_height")).toDouble(5);
    item.rows = o.value(QStringLiteral("rows")).toInt(0);
    item.bold_column = o.value(QStringLiteral("bold_column")).toInt(-1);
    item.banner = o.value(QStringLiteral("banner")).toString();
    item.header = string_rows(o.value(QStringLiteral("header")));
    // A table without columns fails the whole template, not only this item.
    if (item.type == ItemType::Table && item.columns.empty()) {
        *error = QStringLiteral("table \"%1\" has no columns").arg(item.name);
        return false;
    }
    return true;
}

// Returns no flow, and no message, when "flow" is absent or not an object. A flow without columns
// is still returned but with error set, so parse_template checks the message rather than the
// optional.
std::optional<TemplateFlow> parse_flow(const QJsonValue& v, QString* error) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    TemplateFlow f;
    f.dataset = o.value(QStringLiteral("dataset")).toString();
    f.y = o.value(QStringLiteral("y")).toDouble();
    f.row_height = o.value(QStringLiteral("row_height")).toDouble(5);
    f.header_height = o.value(QStringLiteral("header_height")).toDouble(0);
    f.size = o.value(QStringLiteral("size")).toDouble(10);
    f.banner = o.value(QStringLiteral("banner")).toString();
    f.header_rows = string_rows(o.value(QStringLiteral("header_rows")));
    f.bold_rows_without_indent = o.value(QStringLiteral("bold_rows_without_indent")).toBool();
    for (const QJsonValue& c : o.value(QStringLiteral("columns")).toArray()) {
        const QJsonObject co = c.toObject();
        // A missing width gives 20, and a missing align gives left.
        f.columns.push_back({co.value(QStringLiteral("w")).toDouble(20),
                             alignment(co.value(QStringLiteral("align")))});
    }
    if (f.columns.empty()) *error = QStringLiteral("flow \"%1\" has no columns").arg(f.dataset);
    return f;
}

}  // namespace

std::optional<ReportTemplate> parse_template(const QByteArray& json, QString* error) {
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (doc.isNull() || !doc.isObject()) {
        *error = parse.errorString();
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    ReportTemplate t;
    t.name = root.value(QStringLiteral("name")).toString();
    t.section = root.value(QStringLiteral("section")).toString();
    for (const QJsonValue& pv : root.value(QStringLiteral("pages")).toArray()) {
        const QJsonObject po = pv.toObject();
        TemplatePage page;
        page.landscape =
            po.value(QStringLiteral("orientation")).toString() == QLatin1String("landscape");
        page.title_band = po.value(QStringLiteral("title_band")).toDouble(12);
        for (const QJsonValue& iv : po.value(QStringLiteral("items")).toArray()) {
            TemplateItem item;
            if (!parse_item(iv.toObject(), item, error)) return std::nullopt;
            page.items.push_back(std::move(item));
        }
        // Cleared so that only a message written by parse_flow rejects this page.
        error->clear();
        page.flow = parse_flow(po.value(QStringLiteral("flow")), error);
        if (!error->isEmpty()) return std::nullopt;
        t.pages.push_back(std::move(page));
    }
    // Also reached when "pages" is missing or is not an array.
    if (t.pages.empty()) {
        *error = QStringLiteral("template \"%1\" has no pages").arg(t.name);
        return std::nullopt;
    }
    return t;
}

const std::vector<ReportTemplate>& builtin_templates() {
    // Built once on the first call; every later call returns the same list.
    static const std::vector<ReportTemplate> templates = [] {
        init_report_templates();
        std::vector<ReportTemplate> out;
        for (const char* path : kBuiltins) {
            QFile f(QString::fromLatin1(path));
            QString error;
            std::optional<ReportTemplate> t;
            // A file that cannot be opened leaves t empty, which also ends in qFatal.
            if (f.open(QIODevice::ReadOnly)) t = parse_template(f.readAll(), &error);
            // The program's own data: a broken one is a build fault.
            if (!t) qFatal("report template %s: %s", path, qPrintable(error));
            out.push_back(std::move(*t));
        }
        return out;
    }();
    return templates;
}

}  // namespace zentrio::report
