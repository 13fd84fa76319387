#include "uleftTree.h"

TleftTree::TleftTree(VirtualDrawTree *tree, TZipFile &zip, QObject *parent)
    : QObject(parent)
    , vlefttree(tree)
{
    Q_UNUSED(zip);
}

TleftTree::~TleftTree() = default;
