// ui/src/metrics/_components/minute_chart.tsx - curves over the minutes of one or more lives,
// drawn by uPlot on a canvas, with its cursor legend showing each series at the hovered minute.
//
// `offsets` is the x axis (minutes since each live's start); a series holds one value per offset,
// null where the live has no figure (a gap in the cloud's minutes, or a minute without viewers),
// which the chart leaves as a gap.
import { useEffect, useRef } from "preact/hooks";
import uPlot from "uplot";
import "uplot/dist/uPlot.min.css";

export interface ChartSeries {
  label: string;
  values: (number | null)[];
}

export const kSeriesColours = ["#2b6cb0", "#d53f8c", "#2f855a", "#c05621", "#6b46c1"];

export function MinuteChart({ offsets, series, xLabel }: { offsets: number[]; series: ChartSeries[]; xLabel: string }) {
  const host = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = host.current;
    if (element === null || offsets.length === 0) return;
    const chart = new uPlot(
      {
        width: Math.max(element.clientWidth, 320),
        height: 260,
        scales: { x: { time: false } },
        axes: [{ label: xLabel }, {}],
        series: [
          { label: xLabel },
          ...series.map((s, index) => ({
            label: s.label,
            stroke: kSeriesColours[index % kSeriesColours.length],
            width: 2,
          })),
        ],
      },
      [offsets, ...series.map((s) => s.values)] as uPlot.AlignedData,
      element,
    );
    return () => chart.destroy();
  }, [offsets, series, xLabel]);
  return <div ref={host} class="qv-minute-chart" data-testid="minute-chart" />;
}

// The union of the lives' offsets, in order, and each live's values at them.
export function alignByOffset<T extends { offset_min: number }>(
  lives: readonly (readonly T[])[],
  value: (row: T) => number | null,
): { offsets: number[]; columns: (number | null)[][] } {
  const offsets = [...new Set(lives.flatMap((rows) => rows.map((row) => row.offset_min)))].sort((a, b) => a - b);
  const at = new Map(offsets.map((offset, index) => [offset, index]));
  const columns = lives.map((rows) => {
    const column: (number | null)[] = offsets.map(() => null);
    for (const row of rows) column[at.get(row.offset_min) ?? 0] = value(row);
    return column;
  });
  return { offsets, columns };
}
