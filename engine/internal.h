// The guard of the engine's own headers: a driver of the engine reaches it through driver.h alone, and
// its build (ZAVVO_ENGINE_DRIVER) stops at the first engine header beyond it. Every header of the engine
// that is not the front door or a shared record library (zip_records.h, byte_order.h,
// central_directory.h, name_charset.h, name_match.h) includes this.
#ifndef ZAVVO_ENGINE_INTERNAL_H
#define ZAVVO_ENGINE_INTERNAL_H

#ifdef ZAVVO_ENGINE_DRIVER
#error "a driver of the engine includes engine/driver.h only"
#endif

#endif
