// Patching and record routes as matrices: a row per logical channel (or recorder track), a
// column per hardware port (or source channel), one lit cell per row at most.

// Whether row r (1-based) is fed by column c: the state's arrays hold one column number per
// row, 0 for none.
export function cellOn(assignments: readonly number[], row: number, column: number): boolean {
  return assignments[row - 1] === column;
}

// The input patch after hardware input `hardware` goes to logical channel `logical`: the
// hardware input leaves any other channel.
export function patchInput(patch: readonly number[], logical: number, hardware: number): number[] {
  return patch.map((h, i) => (i === logical - 1 ? hardware : h === hardware ? 0 : h));
}

// The state's output patch (for each logical aux, its lowest hardware output) after aux
// `logical` goes to hardware output `hardware`: the aux leaves its other outputs, and an aux
// that the output carried until now is shown without one until the state says more.
export function patchOutput(patch: readonly number[], logical: number, hardware: number): number[] {
  return patch.map((h, i) => (i === logical - 1 ? hardware : h === hardware ? 0 : h));
}

// A record route changes one row only: sources may feed several tracks.
export function route(routes: readonly number[], track: number, source: number): number[] {
  return routes.map((s, i) => (i === track - 1 ? source : s));
}

export function range(count: number): number[] {
  return Array.from({ length: Math.max(0, count) }, (_, i) => i + 1);
}
