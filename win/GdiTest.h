#pragma once

// Ids of gdi_test's pictures: a base id and its scales at base + 1000 * k.
#define IDP_TEST_THREE 500
#define IDP_TEST_THREE_150 2500
#define IDP_TEST_THREE_200 4500
#define IDP_TEST_TWO 600
#define IDP_TEST_TWO_125 1600
#define IDP_TEST_TWO_175 3600
#define IDP_TEST_NONE 700
