// ui/src/voice/_components/fields.tsx - the small labelled inputs the voice forms share: a check
// box, a choice list, a slider with its value, and the language, volume and quality choices.
import { useT } from "../../shared/i18n_context";
import { kLangs, kQualities, type Lang, type Quality } from "../_hooks/ipc";

export function CheckField(props: { id: string; label: string; checked: boolean; onChange(value: boolean): void }) {
  return (
    <label class="qv-check">
      <input
        type="checkbox"
        id={props.id}
        checked={props.checked}
        onChange={(event) => props.onChange((event.currentTarget as HTMLInputElement).checked)}
      />
      {props.label}
    </label>
  );
}

export interface Option {
  value: string;
  label: string;
}

export function SelectField(props: {
  id: string;
  label: string;
  value: string;
  options: Option[];
  disabled?: boolean;
  onChange(value: string): void;
}) {
  return (
    <div class="qv-field">
      <label for={props.id}>{props.label}</label>
      <select
        id={props.id}
        value={props.value}
        disabled={props.disabled}
        onChange={(event) => props.onChange((event.currentTarget as HTMLSelectElement).value)}
      >
        {props.options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
    </div>
  );
}

// A slider over `min`..`max`; the value is shown as a percentage when `percent` is set.
export function RangeField(props: {
  id: string;
  label: string;
  value: number;
  min: number;
  max: number;
  step: number;
  percent?: boolean;
  onChange(value: number): void;
  onCommit?(value: number): void;
}) {
  const shown = props.percent === true ? `${Math.round(props.value * 100)} %` : `${props.value.toFixed(2)}×`;
  return (
    <div class="qv-field qv-voice-range">
      <label for={props.id}>{props.label}</label>
      <input
        type="range"
        id={props.id}
        min={props.min}
        max={props.max}
        step={props.step}
        value={props.value}
        onInput={(event) => props.onChange(Number((event.currentTarget as HTMLInputElement).value))}
        onChange={(event) => props.onCommit?.(Number((event.currentTarget as HTMLInputElement).value))}
      />
      <output for={props.id}>{shown}</output>
    </div>
  );
}

export function langOptions(t: (key: string) => string): Option[] {
  return kLangs.map((lang) => ({ value: lang, label: t(`agent:voice.langs.${lang}`) }));
}

export function LangField(props: { id: string; label?: string; value: Lang; onChange(value: Lang): void }) {
  const t = useT();
  return (
    <SelectField
      id={props.id}
      label={props.label ?? t("agent:voice.fields.lang")}
      value={props.value}
      options={langOptions(t)}
      onChange={(value) => props.onChange(value as Lang)}
    />
  );
}

export function VolumeField(props: { id: string; value: number; onChange(value: number): void }) {
  const t = useT();
  return (
    <RangeField
      id={props.id}
      label={t("agent:voice.fields.volume")}
      value={props.value}
      min={0}
      max={1}
      step={0.05}
      percent
      onChange={props.onChange}
    />
  );
}

export function QualityField(props: { id: string; value: Quality; onChange(value: Quality): void }) {
  const t = useT();
  return (
    <SelectField
      id={props.id}
      label={t("agent:voice.fields.quality")}
      value={props.value}
      options={kQualities.map((q) => ({ value: q, label: t(`agent:voice.quality.${q}`) }))}
      onChange={(value) => props.onChange(value as Quality)}
    />
  );
}

// The size of a pack in MB, one decimal.
export function megabytes(bytes: number): string {
  return (bytes / 1_000_000).toFixed(1);
}
