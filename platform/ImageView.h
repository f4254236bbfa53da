// The image view: shows the bitmap it owns at its top-left corner, one bitmap pixel per
// pixel, opaque; the area the bitmap does not cover shows the view's background.
#pragma once

#include <QWidget>

#include "platform/Bitmap32.h"

namespace orvane {

class TImage32 : public QWidget {
    Q_OBJECT

  public:
    explicit TImage32(QWidget* parent = nullptr);
    ~TImage32() override;

    TBitmap32& Bitmap() noexcept { return bitmap_; }
    const TBitmap32& Bitmap() const noexcept { return bitmap_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TBitmap32 bitmap_;
    TBitmap32::ObserverId observer_ = 0;
};

}  // namespace orvane
