// ui/src/shared/ipc.ts - the application's only way to the back end: command calls and events.
//
// A `Bridge` is the page's transport (the desktop window's script interface or the test
// bridge's WebSocket); `createIpc` wraps one so that every failure reaches the caller as a
// `CommandError`, whatever the transport rejected with.

export interface FieldError {
  field: string;
  rule: string;
  param: string;
}

export interface CommandError {
  code: string;
  i18n_key: string;
  retry_after_ms: number | null;
  fields?: FieldError[];
  reason?: string;
  // The capture commands refuse with a plain {"code", "checked"}: the Chrome paths looked at.
  checked?: string[];
  // The rules editor's refusals: what the cloud said about the rules, and its current version.
  issues?: unknown[];
  warnings?: unknown[];
  current_config_version?: number | null;
}

export interface BridgeEvent {
  event: string;
  payload: unknown;
}

export interface Bridge {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, callback: (message: BridgeEvent) => void): Promise<() => void>;
}

export interface Ipc {
  invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  // Calls `callback` with each payload of `event`; resolves to the function that stops it.
  listen(event: string, callback: (payload: unknown) => void): Promise<() => void>;
}

export const kInternalCode = "COMMON_INTERNAL";

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function fieldErrors(value: unknown): FieldError[] | undefined {
  if (!Array.isArray(value)) {
    return undefined;
  }
  const fields = value.filter(isRecord).map((item) => ({
    field: String(item.field ?? ""),
    rule: String(item.rule ?? ""),
    param: String(item.param ?? ""),
  }));
  return fields.length > 0 ? fields : undefined;
}

export function internalError(code: string = kInternalCode): CommandError {
  return { code, i18n_key: `errors:${kInternalCode}`, retry_after_ms: null };
}

export function isCommandError(value: unknown): value is CommandError {
  return isRecord(value) && typeof value.code === "string" && typeof value.i18n_key === "string";
}

function textList(value: unknown): string[] | undefined {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : undefined;
}

// A command's rejection as a `CommandError`. A shell rejection ({"code":"SHELL_...","message"})
// or a thrown exception keeps its code when it has one and shows the generic internal text.
export function toCommandError(raw: unknown): CommandError {
  if (!isRecord(raw)) {
    return internalError();
  }
  if (typeof raw.code !== "string" || raw.code === "") {
    return internalError();
  }
  const checked = textList(raw.checked);
  if (typeof raw.i18n_key !== "string" || raw.i18n_key === "") {
    const error = internalError(raw.code);
    if (checked !== undefined) {
      error.checked = checked;
    }
    return error;
  }
  const error: CommandError = {
    code: raw.code,
    i18n_key: raw.i18n_key,
    retry_after_ms: typeof raw.retry_after_ms === "number" ? raw.retry_after_ms : null,
  };
  const fields = fieldErrors(raw.fields);
  if (fields !== undefined) {
    error.fields = fields;
  }
  if (typeof raw.reason === "string") {
    error.reason = raw.reason;
  }
  if (checked !== undefined) {
    error.checked = checked;
  }
  if (Array.isArray(raw.issues)) {
    error.issues = raw.issues;
  }
  if (Array.isArray(raw.warnings)) {
    error.warnings = raw.warnings;
  }
  if ("current_config_version" in raw) {
    error.current_config_version = typeof raw.current_config_version === "number" ? raw.current_config_version : null;
  }
  return error;
}

export function createIpc(bridge: Bridge): Ipc {
  return {
    async invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
      try {
        return (await bridge.invoke(cmd, args)) as T;
      } catch (raw) {
        throw toCommandError(raw);
      }
    },
    listen(event, callback) {
      return bridge.listen(event, (message) => callback(message.payload));
    },
  };
}
