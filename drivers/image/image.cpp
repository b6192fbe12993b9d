// A driver's image is its driver, bus client and protocol archives, linked
// whole (drivers/CMakeLists.txt); what it exports is the entry the driver
// marks. The shared object needs one source of its own: this one adds nothing.
