#include "sync/startup/TStartup.h"

#include <QImageReader>
#include <QImageWriter>

namespace VizoRuze {

void TStartup::PreloadImageFormats()
{
    // Asking once loads the image plug-ins at start-up rather than at the first picture.
    QImageReader::supportedImageFormats();
    QImageWriter::supportedImageFormats();
}

} // namespace VizoRuze
