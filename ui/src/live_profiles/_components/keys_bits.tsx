// ui/src/live_profiles/_components/keys_bits.tsx - the keys of a "keys.press" action shown as key
// caps with their Linux names, and a recorder: while it listens, each key press (with its modifiers) is added to the
// sequence as a chord; Escape alone or leaving the button stops it.
import { useState } from "preact/hooks";
import { useT } from "../../shared/i18n_context";
import { keyLabel } from "../key_labels";
import { appendChord, chordOf, keyCaps } from "../keycaps";

export interface KeysBitsProps {
  keys: string;
  onChange(keys: string): void;
}

export function KeysBits({ keys, onChange }: KeysBitsProps) {
  const t = useT();
  const [recording, setRecording] = useState(false);
  const chords = keyCaps(keys);
  const onKeyDown = (event: KeyboardEvent) => {
    if (!recording) return;
    event.preventDefault();
    if (event.code === "Escape" && !event.ctrlKey && !event.shiftKey && !event.altKey && !event.metaKey) {
      setRecording(false);
      return;
    }
    const chord = chordOf(event);
    if (chord !== null) onChange(appendChord(keys, chord));
  };
  return (
    <div class="qv-lp-keys-bits">
      <p class="qv-actions">
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="lp-keys-record"
          aria-pressed={recording}
          onClick={() => setRecording(!recording)}
          onKeyDown={onKeyDown}
          onBlur={() => setRecording(false)}
        >
          {recording ? t("agent:live_profiles.editor.keys_recording") : t("agent:live_profiles.editor.keys_record")}
        </button>
        {keys.trim() !== "" && (
          <button
            type="button"
            class="qv-button qv-button-quiet"
            data-testid="lp-keys-clear"
            onClick={() => onChange("")}
          >
            {t("agent:live_profiles.editor.keys_clear")}
          </button>
        )}
      </p>
      {chords.length > 0 && (
        <p class="qv-lp-keycaps" data-testid="lp-keycaps" aria-label={t("agent:live_profiles.editor.keys_preview")}>
          {chords.map((chord, i) => (
            <span key={i} class="qv-lp-keystep">
              {chord.map((key, j) => (
                <kbd key={j}>{keyLabel(key)}</kbd>
              ))}
            </span>
          ))}
        </p>
      )}
    </div>
  );
}
