#pragma once

// The resource id of picture id drawn at scale index k of PictureScales
// (0 = 100 %, 1 = 125 %, 2 = 150 %, 3 = 175 %, 4 = 200 %): the 100 %
// picture keeps its plain id. A macro, since the resource scripts name the
// scaled pictures by it too.
#define PICTURE_SCALE_ID(id, k) ((id) + 1000 * (k))
