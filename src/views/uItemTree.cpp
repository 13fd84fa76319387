#include "uItemTree.h"

TItemTree::TItemTree(VirtualDrawTree *tree, TCommon &common, Tfrm_imgframe *preview, QObject *parent)
    : QObject(parent)
    , itemTree(tree)
    , m_common(common)
    , m_preview(preview)
{
}

TItemTree::~TItemTree() = default;
