/* qv/voice_native_sys/qvtts.h - the speech engine's flat C interface.
 *
 * Opaque handles, plain parameter records filled by a default function, negative int32 codes for
 * failure and a per-thread last-error text. The engine never prints: every line goes to the log
 * callback (or, without one, to standard error).
 *
 * Basic usage:
 *   qvt_log_set(my_log, my_user);            // once, before the first qvt_init
 *   qvt_init_params p; qvt_init_default_params(&p);
 *   p.model_path = "/path/model.gguf";
 *   qvt_context* ctx = qvt_init(&p);         // NULL on failure: see qvt_last_error()
 *   ...
 *   qvt_free(ctx);
 *
 * Threads: calls are safe as long as no context is freed while another call uses it; a context's
 * own mutex serialises the long-running calls on it. The last error is per thread.
 * Lives on: the caller's thread; the log callback is process-wide.
 */
#ifndef QV_VOICE_NATIVE_SYS_QVTTS_H
#define QV_VOICE_NATIVE_SYS_QVTTS_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qvt_context qvt_context;
typedef struct qvt_voice qvt_voice;

/* Return codes of the functions that return an int32. */
enum {
  QVT_OK = 0,
  QVT_ERR_INVALID_ARGUMENT = -1,
  QVT_ERR_COMPUTE = -3,  /* a backend computation or a file write failed */
  QVT_ERR_NO_MEMORY = -4,
  QVT_ERR_CANCELLED = -5,
};

/* Log levels: the engine emits no other value. */
typedef int32_t qvt_log_level;
enum {
  QVT_LOG_INFO = 1,
  QVT_LOG_WARN = 2,
  QVT_LOG_ERROR = 3,
};

/* One log line without a trailing newline, valid only during the call. */
typedef void (*qvt_log_callback)(qvt_log_level level, const char* text, void* user_data);

typedef struct qvt_init_params {
  int32_t abi_version;    /* 1 or 2 (default 2); device and n_threads are read only from 2 on */
  const char* model_path; /* GGUF model file; required */
  bool flash_attn;        /* fused attention; honoured only on a non-CPU device (default true) */
  bool fp16_clamp;        /* hold every transformer residual within +-65504 (default false) */
  const char* device;     /* compute device name ("CPU"); NULL takes the best one */
  int32_t n_threads;      /* compute threads; below 1 takes half the usable processors */
} qvt_init_params;

/* Audio receiver of a synthesis run: true to go on, false to stop it. */
typedef bool (*qvt_audio_callback)(const float* samples, uint64_t n_samples, void* user_data);

typedef struct qvt_tts_params {
  int32_t abi_version;        /* 1 or 2 (default 2) */
  const char* text;           /* UTF-8 text to speak; required */
  const qvt_voice* voice;     /* voice prompt; required */
  float temperature;          /* negative: the model's default (default -1) */
  int32_t lsd_steps;          /* flow head steps per frame, 1 or more (default 1) */
  float eos_threshold;        /* end-of-speech logit threshold (default -4) */
  int32_t frames_after_eos;   /* negative: the model's default (default -1) */
  int32_t max_chunk_tokens;   /* text tokens per chunk, 1 or more (default 50) */
  int32_t seed;               /* -1 draws one from the system (default -1) */
  qvt_audio_callback on_audio;
  void* user_data;            /* passed back to on_audio */
  const char* dump_dir;       /* debug dumps of intermediate tensors; NULL disables them */
} qvt_tts_params;

/* The audio of a whole synthesis run: samples from malloc (release them with free), mono. */
typedef struct qvt_audio {
  float* samples;
  int32_t n_samples;
  int32_t sample_rate;
  int32_t channels; /* always 1 */
} qvt_audio;

/* "a652f0c (2026-10-12)". */
const char* qvt_version(void);
/* The calling thread's last failure; empty text when nothing failed on this thread yet. Valid
 * until the next failing call on the same thread. */
const char* qvt_last_error(void);
/* Installs the process-wide log callback (NULL sends lines to standard error). */
void qvt_log_set(qvt_log_callback callback, void* user_data);

void qvt_init_default_params(qvt_init_params* params);
void qvt_tts_default_params(qvt_tts_params* params);

/* Opens the model and builds a context; NULL on failure with the reason in qvt_last_error(). */
qvt_context* qvt_init(const qvt_init_params* params);
/* Releases a context (NULL allowed). No other call on it may be running. */
void qvt_free(qvt_context* ctx);
/* Output sample rate in Hz; 0 for NULL. */
int32_t qvt_sample_rate(const qvt_context* ctx);

/* Voices: the keys and values LatentLM computed for a speaker's prompt. Each returns NULL on
 * failure with the reason in qvt_last_error(). A voice may outlive the context that made it and
 * serves any context whose model has the same layer count and width. */
/* The voice `name` of a voices GGUF file. Takes no lock. */
qvt_voice* qvt_voice_named(qvt_context* ctx, const char* path, const char* name);
/* Clones a voice from mono reference audio at any rate; holds the context's mutex. */
qvt_voice* qvt_voice_from_audio(qvt_context* ctx, const float* samples, int32_t n_samples, int32_t sample_rate);
/* Reads a voice state file's bytes (as written by qvt_voice_save). Takes no lock. */
qvt_voice* qvt_voice_from_state(qvt_context* ctx, const void* data, size_t n_bytes);
/* Writes a voice state file: 0, QVT_ERR_INVALID_ARGUMENT or QVT_ERR_COMPUTE (a partly written
 * file stays for the caller to remove). */
int32_t qvt_voice_save(const qvt_voice* voice, const char* path);
void qvt_voice_free(qvt_voice* voice);

/* Speaks params->text with params->voice: audio goes to on_audio as it is made and, when `out`
 * is given, into it at the end. 0, or a negative QVT_ERR_* code with qvt_last_error() set. Runs
 * on the calling thread under the context's mutex; on_audio is called on that thread. */
int32_t qvt_synthesize(qvt_context* ctx, const qvt_tts_params* params, qvt_audio* out);

/* Replaces the calling thread's last-error text (printf-style). */
void qvt_set_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
/* Emits one log line (printf-style); lines are never cut. */
void qvt_log(qvt_log_level level, const char* format, ...) __attribute__((format(printf, 2, 3)));

#ifdef __cplusplus
}
#endif

#endif
