// kinds/viewers.js - how many people watch now, the peak, the unique count and the trend.
export function toView(state) {
  const gauge = state.data.viewers ?? null;
  const series = Array.isArray(gauge?.series)
    ? gauge.series.map((p) => Math.max(0, Number(p?.[1]) || 0))
    : [];
  const current = Math.max(0, Number(gauge?.current) || 0);
  const before =
    series.length > 1 ? series[Math.max(0, series.length - 6)] : current;
  const trend = current > before ? "up" : current < before ? "down" : "flat";
  const top = Math.max(1, ...series);
  return {
    current,
    peak: Math.max(current, Number(gauge?.max) || 0),
    unique: typeof gauge?.unique === "number" ? gauge.unique : null,
    trend,
    spark: series.slice(-30).map((v) => v / top),
    showPeak: state.params.show_peak !== false,
    showUnique: state.params.show_unique === true,
    showChart: state.params.show_chart !== false,
    hasData: gauge !== null && series.length > 0,
  };
}

export const demoEvery = 2500;

export function demo(ctx) {
  let current = 240;
  let max = 240;
  const series = [];
  return {
    next() {
      current = Math.max(20, Math.round(current + (ctx.rng() - 0.4) * 40));
      max = Math.max(max, current);
      series.push([ctx.now(), current]);
      if (series.length > 90) series.shift();
      return {
        data: {
          viewers: { current, max, series: [...series], unique: max * 3 },
        },
      };
    },
  };
}
