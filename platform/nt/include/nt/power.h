// The power manager's calls. Every power request the manager sends or a
// driver asks for is audited (zelq/nt_pnp.h): which devices started the
// next request for it and how often.
#pragma once
#include "nt/io.h"

inline constexpr UCHAR IRP_MN_WAIT_WAKE = 0x00;
inline constexpr UCHAR IRP_MN_POWER_SEQUENCE = 0x01;
inline constexpr UCHAR IRP_MN_SET_POWER = 0x02;
inline constexpr UCHAR IRP_MN_QUERY_POWER = 0x03;

typedef void REQUEST_POWER_COMPLETE(PDEVICE_OBJECT device, UCHAR minor, POWER_STATE state, PVOID context,
                                    PIO_STATUS_BLOCK status);
typedef REQUEST_POWER_COMPLETE* PREQUEST_POWER_COMPLETE;

// A power request of the minor (SET, QUERY or WAIT_WAKE) for a device
// state, sent to the top of the physical device's stack; complete runs
// when it finished, maybe before this returns. STATUS_PENDING when sent;
// the request itself is the manager's (irp may be null).
NTSTATUS PoRequestPowerIrp(PDEVICE_OBJECT physicalDevice, UCHAR minor, POWER_STATE state,
                           PREQUEST_POWER_COMPLETE complete, PVOID context, PIRP* irp);
// Passes a power request to the device below.
NTSTATUS PoCallDriver(PDEVICE_OBJECT device, PIRP irp);
// The driver at the request's current location is ready for the next one.
void PoStartNextPowerIrp(PIRP irp);
// Tells the manager the device's state changed; answers the one before.
POWER_STATE PoSetPowerState(PDEVICE_OBJECT device, POWER_STATE_TYPE type, POWER_STATE state);
