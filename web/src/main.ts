// Starts the engine and hands it every DOM event, normalised.
import { fillChoices, makeHost, type EngineEvent, type EngineModule } from './host';

declare const CorvelaEngine: (module: object) => Promise<EngineModule>;

let engine: EngineModule;
const host = makeHost(() => engine);

const isField = (t: EventTarget | null) =>
  t instanceof HTMLElement &&
  (t.isContentEditable || t instanceof HTMLTextAreaElement || t instanceof HTMLSelectElement ||
    (t instanceof HTMLInputElement && !['button', 'checkbox', 'radio', 'submit', 'reset', 'file', 'color', 'range'].includes(t.type)));

function normalise(type: string, e: Event): EngineEvent {
  const t = e.target instanceof Element ? e.target : null;
  const actEl = t?.closest('[data-act]');
  const ctl = t as HTMLInputElement | null;
  const m = e as MouseEvent & KeyboardEvent & WheelEvent & PointerEvent;
  const box = actEl?.getBoundingClientRect();
  return {
    type,
    act: actEl?.getAttribute('data-act') ?? '',
    id: actEl?.getAttribute('data-id') ?? '',
    target: t?.closest('[id]')?.id ?? '',
    node: t?.closest('g.n')?.getAttribute('data-id') ?? '',
    link: t?.closest('g.l')?.getAttribute('data-id') ?? '',
    e: t?.closest('[data-e]')?.getAttribute('data-e') ?? '',
    l: t?.closest('[data-l]')?.getAttribute('data-l') ?? '',
    b: t?.getAttribute('data-b') ?? '',
    k: t?.getAttribute('data-k') ?? '',
    value: ctl && 'value' in ctl ? (ctl.type === 'checkbox' ? String(ctl.checked) : String(ctl.value)) : '',
    key: m.key ?? '',
    x: m.clientX ?? 0, y: m.clientY ?? 0,
    left: box?.left ?? 0, top: box?.top ?? 0, width: box?.width ?? 0, height: box?.height ?? 0,
    dx: m.deltaX ?? 0, dy: (m.deltaY ?? 0) * (m.deltaMode === 1 ? 16 : 1),
    button: m.button ?? 0, buttons: m.buttons ?? 0, pointerId: m.pointerId ?? 0, detail: m.detail ?? 0,
    shift: !!m.shiftKey, ctrl: !!m.ctrlKey, alt: !!m.altKey, meta: !!m.metaKey,
    editing: isField(t),
  };
}

// The engine's own page changes (a focus moved, a focused field redrawn)
// raise events while it is still handling one. The binding must not be
// entered again meanwhile (the outer call's event would be freed under it),
// so those wait their turn and run as soon as the outer one returns.
let busy = false;
const later: EngineEvent[] = [];

function forward(type: string, e: Event) {
  const ev = normalise(type, e);
  if (busy) {
    later.push(ev);
    return;
  }
  busy = true;
  try {
    if (engine.dispatch(ev)) e.preventDefault();
    while (later.length) engine.dispatch(later.shift()!);
  } finally {
    busy = false;
  }
}

const docEvents = ['click', 'dblclick', 'contextmenu', 'input', 'change', 'keydown', 'keyup',
  'pointerdown', 'pointermove', 'pointerup', 'pointercancel', 'focusin', 'focusout'];

// The engine's WebAssembly travels gzipped, as base64 text in an inert
// element: decoded and inflated by the browser and compiled as it streams,
// while the rest of the document is parsed.
function compileEngine(): Promise<WebAssembly.Module> {
  const packed = document.getElementById('engineWasm')!;
  const wasm = fetch(`data:application/gzip;base64,${packed.textContent}`)
    .then((r) => new Response(r.body!.pipeThrough(new DecompressionStream('gzip')),
      { headers: { 'Content-Type': 'application/wasm' } }));
  packed.remove();  // its text is no longer needed
  return WebAssembly.compileStreaming(wasm);
}

// Start-up phases, read by bench/startup.mjs.
performance.mark('corvela:scripts');
const compiled = compileEngine();

CorvelaEngine({
  host,
  instantiateWasm(imports: WebAssembly.Imports, done: (i: WebAssembly.Instance, m: WebAssembly.Module) => void) {
    compiled.then(async (module) => {
      performance.mark('corvela:compiled');
      done(await WebAssembly.instantiate(module, imports), module);
    }).catch((e) => console.error(e));  // no engine: the page stays as parsed
    return {};
  },
}).then((m) => {
  performance.mark('corvela:engine');
  engine = m;
  for (const type of ['pointerdown', 'focusin']) document.addEventListener(type, fillChoices, true);
  for (const type of docEvents) document.addEventListener(type, (e) => forward(type, e));
  document.addEventListener('wheel', (e) => forward('wheel', e), { passive: false });
  window.addEventListener('resize', (e) => forward('resize', e));
  window.addEventListener('beforeunload', (e) => forward('beforeunload', e));
  engine.boot();  // draws the shell; the map follows once the store answers
  performance.mark('corvela:shell');
});
