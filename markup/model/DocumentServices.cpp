#include "markup/model/DocumentServices.h"

#include "markup/model/VidarraDoc.h"

// No dialog is involved: the document decodes (or fakes) the positions itself.
bool IDocumentServices::CreateCoordinateMarkersFromStrobes(CVidarraDoc& doc, bool fake)
{
    return doc.CreateCoordinateMarkersFromStrobes(fake);
}
