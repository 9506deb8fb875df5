// ui/src/metrics/_components/live_compare_picker.tsx - the lives picked for a comparison and the
// button that compares them (two to five).
import { canCompare, kMaxCompared } from "../../metrics-analytics/selection";
import { useT } from "../../shared/i18n_context";

export function LiveComparePicker({
  picked,
  onCompare,
  onClear,
}: {
  picked: string[];
  onCompare: () => void;
  onClear: () => void;
}) {
  const t = useT();
  return (
    <p class="qv-compare-picker" data-testid="compare-picker">
      {t("metrics:compare.picked", { value: picked.length, max: kMaxCompared })}{" "}
      <button
        type="button"
        class="qv-button"
        data-testid="compare-run"
        disabled={!canCompare(picked)}
        onClick={onCompare}
      >
        {t("metrics:compare.run")}
      </button>{" "}
      <button type="button" class="qv-button qv-button-quiet" disabled={picked.length === 0} onClick={onClear}>
        {t("metrics:compare.clear")}
      </button>
    </p>
  );
}
