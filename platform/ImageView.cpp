#include "platform/ImageView.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

namespace orvane {

TImage32::TImage32(QWidget* parent) : QWidget(parent) {
    // Every pixel of the view is painted here, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A change only schedules a repaint; a handler that changes the bitmap a hundred
    // times still costs one paint, after it returns.
    observer_ = bitmap_.AddChangeObserver([this] { update(); });
}

TImage32::~TImage32() {
    bitmap_.RemoveChangeObserver(observer_);
}

void TImage32::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);

    const QRect picture(0, 0, bitmap_.Width(), bitmap_.Height());
    if (!picture.isEmpty()) {
        // Wraps the bitmap's own buffer: TColor32 in memory is blue, green, red, alpha,
        // which is Format_RGB32, whose fourth byte Qt treats as opaque. Only the exposed
        // part is drawn.
        const QImage image(reinterpret_cast<const uchar*>(bitmap_.Pixels().data()), bitmap_.Width(),
                           bitmap_.Height(), static_cast<qsizetype>(bitmap_.Width()) * 4,
                           QImage::Format_RGB32);
        const QRect exposed = event->rect() & picture;
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(exposed.topLeft(), image, exposed);
    }
    const QRegion uncovered = QRegion(event->rect()) - QRegion(picture);
    for (const QRect& rect : uncovered) painter.fillRect(rect, palette().brush(backgroundRole()));
}

}  // namespace orvane
