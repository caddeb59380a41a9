/* ZentClient: the acquisition server's client library (libZentClient.so).
 *
 * Plain C interface. Every ZT_ function works on the process's one client, made by one of
 * the ZT_InitClient functions and removed by ZT_CloseClient; without a client each does
 * nothing or gives its fixed default. Readers and getters deliver through pointers and never
 * write through a null one: a reader given a null count does nothing; one given a null buffer
 * (or any null array) sets the count to 0 and leaves the pending records for the next call,
 * while its further outputs (server count, skipped, parameters) are each filled only when given.
 * A getter of single values (ZT_GetGlobalPars, ZT_GetChannelInfo, ...) fills those it is given;
 * one that fills arrays does nothing unless it is given all of them.
 * Window arguments are the caller's 32-bit ids. No function may be called from two threads at
 * once. */
#ifndef ZENTCLIENT_H
#define ZENTCLIENT_H

#include <stdint.h>

#if defined(__GNUC__)
#define ZT_API __attribute__((visibility("default")))
#else
#define ZT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The 16-byte head of every record of the server's ring. */
typedef struct ZT_TimeStampStructure {
    int8_t type; /* 4: digital-input event */
    uint8_t reserved1[2];
    uint8_t tsHigh; /* bits 32 to 39 of the 40-bit time stamp */
    uint32_t ts; /* bits 0 to 31, in ticks of the acquisition clock */
    int16_t channel; /* 257: the strobed digital-input word */
    int16_t unit; /* for channel 257: the strobed 16-bit value */
    uint8_t reserved2[4];
} ZT_TimeStampStructure;

/* Slots of the waveform readers: the first 128 (256) bytes of a record. */
typedef struct ZT_WaveFormStructure {
    uint8_t bytes[128];
} ZT_WaveFormStructure;
typedef struct ZT_LongWaveFormStructure {
    uint8_t bytes[256];
} ZT_LongWaveFormStructure;

/* Where the library's message boxes go: title "ZentClient DLL" and the text. Null restores
 * the default, which prints "ZentClient DLL: text" to stderr.
 * A client shows at most two boxes: later failures of the same client (commands to a server
 * that is gone, a bad count in the ring) are silent until a ZT_InitClient function replaces it. */
typedef void (*ZentClient_MessageSink)(const char* title, const char* text);
ZT_API void ZentClient_SetMessageSink(ZentClient_MessageSink sink);

/* Connection.
 * The ZT_InitClient functions close a client already there, find the server's window through
 * the key store (or start the server from its "Path" and wait up to 3 s for the window), register
 * and open the server's two maps: 1 when both maps were opened, else 0. mainWnd goes to the
 * server with the register command and with the commands that carry it; ZT_InitClient sends 0.
 * listWnd is accepted for old callers and not used: progress texts are shown nowhere and every
 * failure goes to the message sink.
 * What a 0 leaves: when no server could be found, started or reached, no client (every function
 * gives its default). When the server was found but a map could not be opened or used, a client
 * stays until ZT_CloseClient or the next initialisation: without its data map it reads nothing
 * (the parameter map is then not opened either); without a usable parameter map (missing, or
 * shorter than the server's version needs) its readers still deliver records, while its getters
 * leave their outputs (or give their default) and report "Parameter buffer is not opened".
 * A server that publishes its window only after the 3 s, when the key store's "Handle" reads
 * "0" or is absent: the call still returns 1 when the maps are there and records flow, but the
 * client never learns the window, so every command fails with "Cannot send command to server.
 * Server is closed?". Close and initialise again.
 * The same late server when "Handle" still names the window of a server that is gone (the usual
 * state after a crash): after the 3 s the call reports "Could not find the server window" and
 * returns 0, leaving no client; the server it started runs on, and the next initialisation,
 * once that server has published its window, connects to it.
 * A started server that ends at once, whatever "Handle" held, is told as "Could not start the
 * server "<path>": the program ended at once with exit status N: <the last line it wrote to its
 * standard error>" (or "..., killed by signal N"). The server starts with an empty signal mask
 * and every signal at its default, whatever the calling program blocks or ignores for itself.
 * A client does not follow a server that was restarted: it keeps the maps and the window of the
 * one it connected to, so its readers deliver nothing more and its commands fail. Close and
 * initialise again.
 * A map that another process cuts short under a client is a lost server: the next reader or
 * getter that would touch it reports "Lost the server: ..." once (naming the map) instead of
 * reading, and the client then reads nothing more and shows nothing more; a cut that comes
 * while a call reads is the same, and that call delivers no records. Close and initialise
 * again.
 * Signals: the library reads the server's maps through their descriptors, not through mapped
 * memory, so a cut map never raises SIGBUS. It installs no signal handler and never changes
 * one: a SIGBUS of the program (its own mapped file cut, a buffer it passes that faults when
 * written) goes to the program's own handler, ignore or default, exactly as without the
 * library. */
ZT_API int32_t ZT_InitClient(int32_t clientType, uint32_t listWnd);
ZT_API int32_t ZT_InitClientEx2(int32_t clientType, uint32_t mainWnd);
ZT_API int32_t ZT_InitClientEx3(int32_t clientType, uint32_t listWnd, uint32_t mainWnd);
ZT_API void ZT_CloseClient(void);

/* Ring readers: *n holds the buffer's capacity in records and receives the count delivered.
 * A call delivers, in order, the records written since the previous call (the first call: since
 * the connection). When more are pending than the buffer (or the ring) holds, the newest that
 * fit are delivered and the older ones are passed over for good: a capacity of 0 (or less) drops
 * every pending record. Only the readers with a skipped argument tell how many were lost.
 * The server writes the ring while a reader copies it: after the copy the reader loads the
 * written count again and drops every record whose slot the server may have reached meanwhile,
 * counting it as lost, so only whole records arrive, in order. Its margin for records a server
 * writes before it publishes their count is 16 records (the stand-in server publishes one video
 * frame of at most 6 at a time), so a reader that fell a whole ring behind gets the newest
 * capacity - 16 of it. */
ZT_API void ZT_GetTimeStampArrays(int32_t* n, int16_t* type, int16_t* channel, int16_t* unit,
                                  int32_t* timestamp);
ZT_API void ZT_GetTimeStampStructures(int32_t* n, ZT_TimeStampStructure* buffer);
ZT_API void ZT_GetTimeStampStructuresEx(int32_t* n, ZT_TimeStampStructure* buffer, int32_t* pars56,
                                        int32_t* pars60);
ZT_API void ZT_GetWaveFormStructures(int32_t* n, ZT_WaveFormStructure* buffer);
ZT_API void ZT_GetWaveFormStructuresEx(int32_t* n, ZT_WaveFormStructure* buffer, int32_t* serverCount,
                                       int32_t* skipped);
ZT_API void ZT_GetWaveFormStructuresEx2(int32_t* n, ZT_WaveFormStructure* buffer, int32_t* serverCount,
                                        int32_t* skipped, int32_t* pars56, int32_t* pars60);
ZT_API void ZT_GetLongWaveFormStructures(int32_t* n, ZT_LongWaveFormStructure* buffer, int32_t* serverCount,
                                         int32_t* skipped);
ZT_API void ZT_GetLongWaveFormStructuresEx2(int32_t* n, ZT_LongWaveFormStructure* buffer,
                                            int32_t* serverCount, int32_t* skipped, int32_t* pars56,
                                            int32_t* pars60);
ZT_API int32_t ZT_IsLongWaveMode(void);

/* Parameter getters */
ZT_API void ZT_GetSIG(int32_t* out128);
ZT_API void ZT_GetFilter(int32_t* out128);
ZT_API void ZT_GetGain(int32_t* out128);
ZT_API void ZT_GetMethod(int32_t* out128);
ZT_API void ZT_GetThreshold(int32_t* out128);
ZT_API void ZT_GetNumUnits(int32_t* out128);
ZT_API void ZT_GetNPointsSort(int32_t* out128);
ZT_API void ZT_GetName(int32_t channel, char* out32);
ZT_API void ZT_GetEventName(int32_t event, char* out32);
ZT_API void ZT_GetSlowChanName(int32_t channel, char* out32);
ZT_API void ZT_GetGlobalPars(int32_t* a, int32_t* b, int32_t* c, int32_t* d);
ZT_API void ZT_GetGlobalParsEx(int32_t* a, int32_t* b, int32_t* c, int32_t* d, int32_t* e);
ZT_API void ZT_GetChannelInfo(int32_t* a, int32_t* b, int32_t* c);
ZT_API void ZT_GetNIDAQChannelBlocks(int32_t* a, int32_t* b, int32_t* c, int32_t* d);
ZT_API void ZT_GetOUTInfo(int32_t* a, int32_t* b);
ZT_API void ZT_GetSlowInfo(int32_t* freq, int32_t* first16, int32_t* second16);
ZT_API void ZT_GetSlowInfo64(int32_t* freq, int32_t* first64, int32_t* second64);
ZT_API void ZT_GetSlowInfo256(int32_t* freqs4, int32_t* first256, int32_t* second256);
ZT_API void ZT_GetNumNIDAQCards(int32_t* cards);
ZT_API void ZT_GetNIDAQCardSlow4(int32_t* flags4);
ZT_API int32_t ZT_GetNIDAQNumChannels(void);
ZT_API int32_t ZT_GetTimeStampTick(void);
ZT_API int32_t ZT_GetTIMClockFreq(void);
ZT_API int32_t ZT_GetNIDAQBandwidth(void);
ZT_API int32_t ZT_GetActiveChannel(void);
ZT_API int32_t ZT_GetPollingInterval(void);
ZT_API int32_t ZT_SWHStatus(void);
ZT_API int32_t ZT_IsNIDAQEnabled(void);
ZT_API int32_t ZT_IsNidaqServer(void);
ZT_API int32_t ZT_IsDSPProgramLoaded(void);
ZT_API int32_t ZT_IsQualsortRunning(void);
ZT_API int32_t ZT_IsVuClientRunning(void);
/* Kept for old callers; they do nothing. */
ZT_API void ZT_GetPC(int32_t channel, int32_t unit, int32_t* out);
ZT_API void ZT_GetTemplate(int32_t channel, int32_t unit, int32_t* out);
ZT_API void ZT_GetBoxes(int32_t channel, int32_t* out);
ZT_API void ZT_GetMinMax(int32_t channel, int32_t* out);
ZT_API void ZT_GetTemplateFit(int32_t channel, int32_t* out);
ZT_API void ZT_GetGlobalWFRate(int32_t* out);
ZT_API void ZT_GetValidPCA(int32_t* out);
ZT_API void ZT_GetWFRate(int32_t* out);
ZT_API void ZT_LoadConfiguration(const char* name);

/* Commands: 1 when the server took the block, 0 when it could not be sent. The setters and
 * ZT_SendCommand show a failed send through the message sink; ZT_SendCommandBuffer shows none.
 * ZT_SendCommand: mode 0 sends the clock (code 0), mode 1 registers again (code 1, no
 * arguments); any other mode sends the command block as this client last filled it, with its
 * size: the last setter's command once more, or right after the initialisation the register
 * command. A block given to ZT_SendCommandBuffer is not kept. */
ZT_API int32_t ZT_SendCommand(int32_t mode);
ZT_API int32_t ZT_SendCommandBuffer(const void* block260);
ZT_API void ZT_SetThreshold(int32_t channel, double percent);
ZT_API void ZT_SetThresholdAbsolute(int32_t channel, int32_t value);
ZT_API void ZT_SetNPointsWave(int32_t n);
ZT_API void ZT_SetNPrePointsWave(int32_t n);
ZT_API void ZT_SetSortMethod(int32_t channel, int32_t method);
ZT_API void ZT_SetNumUnits(int32_t channel, int32_t n);
ZT_API void ZT_SetBox(int32_t channel, int32_t unit, int32_t box, const int32_t* values4);
ZT_API void ZT_LoadTemplate(int32_t channel, int32_t unit, int32_t n, const int16_t* points);
ZT_API void ZT_LoadTemplFit(int32_t channel, int32_t unit, int32_t fit);
ZT_API void ZT_SetUnit(int32_t channel, int32_t unit);
ZT_API void ZT_SelectDSPOUT(int32_t value);
ZT_API void ZT_DeselectDSPOUT(int32_t value);
ZT_API void ZT_SaveConfiguration(const char* text);
ZT_API void ZT_SetPCA(int32_t channel, int32_t unit, int32_t n, const int32_t* values);
ZT_API void ZT_SetValidPCA(int32_t channel, int32_t valid);
ZT_API void ZT_StartDataPump(void);
ZT_API void ZT_InitDataTransfer(void);
ZT_API void ZT_SetMinMax(int32_t channel, const int32_t* values20);
ZT_API void ZT_SetGain(int32_t channel, int32_t gain);
ZT_API void ZT_SetFilter(int32_t channel, int32_t filter);
ZT_API void ZT_SetName(int32_t channel, const char* text);
ZT_API void ZT_WFRateOn(void);
ZT_API void ZT_WFRateOff(void);
ZT_API void ZT_SetWFRateGlobal(int32_t rate);
ZT_API void ZT_SetWFRate(int32_t channel, int32_t rate);
ZT_API void ZT_SetGainGlobal(int32_t gain);
ZT_API void ZT_SetFilterGlobal(int32_t filter);
ZT_API void ZT_SetEventName(int32_t event, const char* text);
ZT_API void ZT_SetNPointsSort(int32_t channel, int32_t n);
ZT_API void ZT_XON(int32_t a, int32_t b);
ZT_API void ZT_XOF(int32_t a);
ZT_API void ZT_X64(void);
ZT_API void ZT_OON(int32_t a, int32_t b);
ZT_API void ZT_OOF(int32_t a);
ZT_API void ZT_OOF_Ex(int32_t a, int32_t b);
ZT_API void ZT_SendSerialCommand(const char* text);
ZT_API void ZT_SetMode(int32_t mode);
ZT_API void ZT_StartRecording(void);
ZT_API void ZT_StopRecording(void);
ZT_API void ZT_SetSlowFreq(int32_t frequency);
ZT_API void ZT_SetSlowChannels(const int32_t* values16);
ZT_API void ZT_SetSlowChanGains(const int32_t* values16);
ZT_API void ZT_SetSlowChannels64(const int32_t* values64);
ZT_API void ZT_SetSlowChanGains64(const int32_t* values64);
ZT_API void ZT_SetSlowChannels256(const int32_t* values256);
ZT_API void ZT_SetSlowChanGains256(const int32_t* values256);
ZT_API void ZT_RestartDataAcq(void);
ZT_API void ZT_StopDataPump(void);
ZT_API void ZT_SendUserEvent(int32_t event);
ZT_API void ZT_SetActiveChannel(int32_t channel);
ZT_API void ZT_SetSlowChanName(int32_t channel, const char* text);
ZT_API void ZT_EnableExtLevelStartStop(int32_t enable);
ZT_API void ZT_SetThresholdEnabled(int32_t channel, int32_t enabled);
ZT_API void ZT_SetNIDAQCardSlow4(const int32_t* values4);
ZT_API void ZT_SetMEAPreampMonitorChan(int32_t channel);
ZT_API void ZT_SetMEAPreampNumDIChans(int32_t n);

#ifdef __cplusplus
}
#endif

#endif
