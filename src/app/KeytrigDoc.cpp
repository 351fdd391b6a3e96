#include "KeytrigDoc.h"

#include "MainFrame.h"
#include "NewDocument.h"

bool CKeytrigDoc::OnNewDocument() {
    ApplyNewDocumentDefaults([] { SyncMenuChecks(); });
    return true;
}
