// Runs one job against the host model and prints what happened.
//
//   node runner.js job.json
//
// The job is {"project": ..., "scripts": [...], "probes": [...]}: the
// project is built (see host_model.js), each script is run with the tasks it
// schedules, then each probe, a JavaScript expression, is evaluated and
// printed as one line of JSON ("!" and the message when it throws). Probes
// see:
//   rec                         what the scripts did (events, alerts, tasks,
//                               errors, expression lookups, sentinel calls)
//   comp(id)                    a composition (its layers in .list)
//   layer(compId, i)            its i-th layer from the top (1-based)
//   param(compId, i, e, p)      a parameter (expressionText, enabled, value)
//                               of effect e (1-based index or match name)
//   value(compId, i, e, p)      the parameter's value, through its
//                               expression when one is on
//   evaluate(compId, i, text, v)  a text as an expression on that layer
//   utf8hex(s)                  the UTF-8 bytes of a string, in hex
'use strict';

const fs = require('fs');
const vm = require('vm');
const {World} = require('./host_model.js');

const job = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const world = new World(job.project || {});
for (const script of job.scripts || [])
  world.runScript(script);

function layer(compId, i) {
  const c = world.comp(compId);
  if (!c || !c.list[i - 1])
    throw new Error('no layer ' + compId + '/' + i);
  return c.list[i - 1];
}
function effectOf(l, e) {
  const effect = typeof e === 'number' ? l.effects[e - 1] : l.effects.find((x) => x.matchName === e);
  if (!effect)
    throw new Error('no effect ' + e);
  return effect;
}
const probeContext = vm.createContext({
  rec: world.rec,
  comp: (id) => world.comp(id),
  layer,
  param: (compId, i, e, p) => effectOf(layer(compId, i), e).find(p),
  value: (compId, i, e, p) => world.evaluate(layer(compId, i), e, p),
  evaluate: (compId, i, text, v) => world.evaluateText(layer(compId, i), text, v),
  utf8hex: (s) => Buffer.from(s, 'utf8').toString('hex'),
});

const lines = [];
for (const probe of job.probes || []) {
  try {
    const result = vm.runInContext(probe, probeContext);
    lines.push(result === undefined ? 'undefined' : JSON.stringify(result));
  } catch (e) {
    lines.push('!' + String(e && e.message !== undefined ? e.message : e));
  }
}
process.stdout.write(lines.map((l) => l + '\n').join(''));
