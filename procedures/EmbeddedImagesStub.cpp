/*
 * Finds no item whatever the type, so CheckImageKind accepts every image.
 */
#include "procedures/EmbeddedImages.h"
TResourceBlock FindEmbeddedItem(const char*) { return {nullptr, 0}; }
