// Kernel streaming as the wave drivers see it: data formats and ranges,
// pin and stream states, the wave formats, and the category GUIDs.
#pragma once
#include "wdm.h"

typedef const GUID& REFGUID;
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;

inline constexpr GUID KSDATAFORMAT_TYPE_AUDIO = {
    0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// The first field equals the wave format tag, here WAVE_FORMAT_PCM (1); the float subtype below
// has 3 and the same remaining fields.
inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID KSDATAFORMAT_SUBTYPE_ANALOG = {
    0x6DBA3190, 0x67BD, 0x11CF, {0xA0, 0xF7, 0x00, 0x20, 0xAF, 0xD1, 0x56, 0xE4}};
inline constexpr GUID KSDATAFORMAT_SPECIFIER_WAVEFORMATEX = {
    0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID KSDATAFORMAT_SPECIFIER_DSOUND = {
    0x518590A2, 0xA184, 0x11D0, {0x85, 0x22, 0x00, 0xC0, 0x4F, 0xD9, 0xBA, 0xF3}};
inline constexpr GUID KSDATAFORMAT_SPECIFIER_NONE = {
    0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr GUID KSCATEGORY_AUDIO = {0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr GUID KSCATEGORY_RENDER = {
    0x65E8773E, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr GUID KSCATEGORY_CAPTURE = {
    0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr GUID KSCATEGORY_BRIDGE = {
    0x085AFF00, 0x62CE, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
inline constexpr GUID KSNODETYPE_DIGITAL_AUDIO_INTERFACE = {
    0xDFF21FE2, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

inline constexpr NTSTATUS STATUS_NO_MATCH = ZELQ_NTSTATUS(0xC0000272);

// The head of every data format and data range: 64 bytes.
typedef struct KSDATAFORMAT {
  // Size in bytes of the whole block, including what follows this head: 82 when a plain
  // WAVEFORMATEX follows.
  ULONG FormatSize;
  ULONG Flags;
  ULONG SampleSize;
  ULONG Reserved;
  GUID MajorFormat;
  GUID SubFormat;
  // Tells which structure follows the head, so check it before casting to a larger type.
  GUID Specifier;
} KSDATAFORMAT, *PKSDATAFORMAT, KSDATARANGE, *PKSDATARANGE;
static_assert(sizeof(KSDATAFORMAT) == 64);

// The members take 64 + 5 * 4 = 84 bytes; the alignment rounds the size up to 88, which the
// assertion below pins.
typedef struct alignas(8) KSDATARANGE_AUDIO {
  KSDATARANGE DataRange;
  ULONG MaximumChannels;
  ULONG MinimumBitsPerSample;
  ULONG MaximumBitsPerSample;
  ULONG MinimumSampleFrequency;
  ULONG MaximumSampleFrequency;
} KSDATARANGE_AUDIO, *PKSDATARANGE_AUDIO;
static_assert(sizeof(KSDATARANGE_AUDIO) == 88);

#pragma pack(push, 1)
// Byte packing keeps this at 18 bytes; natural alignment would pad it to 20 and shift whatever
// follows it in the larger structures.
typedef struct tWAVEFORMATEX {
  USHORT wFormatTag;
  USHORT nChannels;
  ULONG nSamplesPerSec;
  ULONG nAvgBytesPerSec;
  // Bytes in one frame over all channels: 16-bit stereo PCM gives 2 * 16 / 8 = 4, and at 48000
  // frames a second nAvgBytesPerSec is 192000.
  USHORT nBlockAlign;
  USHORT wBitsPerSample;
  // Extra bytes after this structure; the extensible form needs 40 - 18 = 22.
  USHORT cbSize;
} WAVEFORMATEX, *PWAVEFORMATEX;

typedef struct WAVEFORMATEXTENSIBLE {
  WAVEFORMATEX Format;
  // May be less than the container size in wBitsPerSample, such as 24 valid bits in 32.
  USHORT wValidBitsPerSample;
  ULONG dwChannelMask;
  // Names the actual encoding, since wFormatTag then holds only WAVE_FORMAT_EXTENSIBLE.
  GUID SubFormat;
} WAVEFORMATEXTENSIBLE, *PWAVEFORMATEXTENSIBLE;

typedef struct KSDATAFORMAT_WAVEFORMATEX {
  KSDATAFORMAT DataFormat;
  WAVEFORMATEX WaveFormatEx;
} KSDATAFORMAT_WAVEFORMATEX, *PKSDATAFORMAT_WAVEFORMATEX;

typedef struct KSDATAFORMAT_WAVEFORMATEXTENSIBLE {
  KSDATAFORMAT DataFormat;
  WAVEFORMATEXTENSIBLE WaveFormatExt;
} KSDATAFORMAT_WAVEFORMATEXTENSIBLE;

typedef struct KSDSOUND_BUFFERDESC {
  ULONG Flags;
  ULONG Control;
  WAVEFORMATEX WaveFormatEx;
} KSDSOUND_BUFFERDESC;

// The two ULONGs of the buffer description put the wave format at offset 72, not 64 as in the
// plain form, so code must not read both forms through one type.
typedef struct KSDATAFORMAT_DSOUND {
  KSDATAFORMAT DataFormat;
  KSDSOUND_BUFFERDESC BufferDesc;
} KSDATAFORMAT_DSOUND;
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18 && sizeof(WAVEFORMATEXTENSIBLE) == 40);
static_assert(sizeof(KSDATAFORMAT_WAVEFORMATEX) == 82 && sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE) == 104 &&
              sizeof(KSDATAFORMAT_DSOUND) == 90);

inline constexpr USHORT WAVE_FORMAT_PCM = 1;
inline constexpr USHORT WAVE_FORMAT_IEEE_FLOAT = 3;
inline constexpr USHORT WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// Values follow the order in which a stream is started, so neighbouring states differ by one and a
// transition can be walked by counting.
typedef enum { KSSTATE_STOP = 0, KSSTATE_ACQUIRE = 1, KSSTATE_PAUSE = 2, KSSTATE_RUN = 3 } KSSTATE, *PKSSTATE;

// Direction is seen from the filter: render data flows IN, captured data flows OUT.
typedef enum { KSPIN_DATAFLOW_IN = 1, KSPIN_DATAFLOW_OUT = 2 } KSPIN_DATAFLOW;
typedef enum {
  KSPIN_COMMUNICATION_NONE = 0,
  KSPIN_COMMUNICATION_SINK = 1,
  KSPIN_COMMUNICATION_SOURCE = 2,
  KSPIN_COMMUNICATION_BOTH = 3,
  KSPIN_COMMUNICATION_BRIDGE = 4
} KSPIN_COMMUNICATION;

typedef struct KSIDENTIFIER {
  GUID Set;
  ULONG Id;
  ULONG Flags;
} KSIDENTIFIER;

typedef struct KSPIN_DESCRIPTOR {
  ULONG InterfacesCount;
  const KSIDENTIFIER* Interfaces;
  ULONG MediumsCount;
  const KSIDENTIFIER* Mediums;
  ULONG DataRangesCount;
  // An array of pointers rather than of structures, so 64-byte and 88-byte ranges can be mixed;
  // FormatSize tells them apart.
  const PKSDATARANGE* DataRanges;
  KSPIN_DATAFLOW DataFlow;
  KSPIN_COMMUNICATION Communication;
  const GUID* Category;
  const GUID* Name;
  // The count and pointer overlay Reserved. Changing the size of this union also changes
  // PCPIN_DESCRIPTOR, whose 112 bytes are asserted in portcls.h.
  union {
    LONGLONG Reserved;
    struct {
      ULONG ConstrainedDataRangesCount;
      PVOID ConstrainedDataRanges;
    };
  };
} KSPIN_DESCRIPTOR;
