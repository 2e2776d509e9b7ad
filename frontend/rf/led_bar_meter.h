#pragma once
// A vertical LED bar meter: a column of cells lit from the bottom up to the
// value, each cell in the colour of the step its position falls in, with
// the highest value of the last second held as a lit peak cell. Sized for
// the screen's DPI.
#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace zentrio::frontend {

class LedBarMeter : public QWidget {
    Q_OBJECT
  public:
    struct ColourStep {
        double from;  // the step's colour from this value up
        QColor colour;
    };

    explicit LedBarMeter(QWidget* parent = nullptr);

    void set_range(double min, double max);
    void set_cells(int cells);
    // Empty: every cell in the default colour.
    void set_colour_steps(std::vector<ColourStep> steps);
    void set_peak_hold_ms(int ms) { peak_hold_ms_ = ms; }
    void set_value(double value);
    // Rest: the minimum, no peak.
    void set_minimum();

    double value() const { return value_; }
    double peak() const { return peak_; }
    double minimum() const { return min_; }
    double maximum() const { return max_; }
    int cells() const { return cells_; }
    int lit_cells() const;
    QColor cell_colour(int cell) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int cells_for(double value) const;
    double scale() const;

    double min_ = 0, max_ = 100;
    int cells_ = 100;
    std::vector<ColourStep> steps_;
    double value_ = 0;
    double peak_ = 0;
    int peak_hold_ms_ = 1000;
    QElapsedTimer peak_age_;
    QTimer peak_drop_;
};

}  // namespace zentrio::frontend
