// Member selection and the extraction loop: the central directory in batches, each batch's kept
// members visited at their local headers and written. ExtractedMemberPath is the driver's (driver.h).
#ifndef ZAVVO_ENGINE_EXTRACT_LOOP_H
#define ZAVVO_ENGINE_EXTRACT_LOOP_H

#include "engine/internal.h"

int ExtractSelectedMembers(void);
int StoreMemberInfo(void);

#endif
