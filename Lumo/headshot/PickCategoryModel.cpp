#include "Lumo/headshot/PickCategoryModel.h"

// The record is a plain value; its stored form lives with the default-model store
// (Lumo/art/CreationHistory), its catalogue reading in the header.
