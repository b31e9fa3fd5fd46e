// A small model of the host's scripting object model, for running the
// plug-ins' generated scripts and expressions in Node.js.
//
// Script side: app.project.itemByID, CompItem, layers, effects and their
// parameters by name or match name, expressions, undo groups,
// app.scheduleTask, $.global and alert. Expression side: thisComp.layer by
// name or index (throwing when missing), callable layers and effects,
// effect(name), index and value; an expression's value is its completion
// value.
//
// Everything that changes the project or talks to the user is recorded in
// `rec`, together with the undo group it happened in, so that a test can
// read back what a script did. This is not the host: it models only what
// the plug-ins' texts touch.
'use strict';

const vm = require('vm');

const PARADE = 'ADBE Effect Parade';

class Param {
  constructor(def) {
    this.name = def.name || '';
    this.matchName = def.matchName || this.name;
    this.value = def.value === undefined ? 0 : def.value;
    this.expressionText = def.expression || '';
    this.enabled = def.expressionEnabled === undefined ? this.expressionText !== '' : !!def.expressionEnabled;
    this.canSet = def.canSetExpression !== false;
    this.failSet = !!def.failSet;  // setting its expression throws
  }
}

class Effect {
  constructor(def) {
    this.name = def.name || def.matchName || '';
    this.matchName = def.matchName || '';
    this.hideMatchName = !!def.hideMatchName;  // expressions cannot find it by match name
    this.params = (def.params || []).map((p) => new Param(p));
  }
  find(key) {
    if (typeof key === 'number')
      return this.params[key - 1] || null;
    return this.params.find((p) => p.matchName === key) || this.params.find((p) => p.name === key) || null;
  }
}

class World {
  constructor(project) {
    const world = this;
    this.rec = {events: [], alerts: [], tasks: [], errors: [], lookups: [], sentinel: 0};
    this.undo = [];
    this.installed = project.installed || [];
    this.templates = project.templates || {};
    this.addPropertyFails = project.addPropertyFails || 'throw';  // or 'null'

    // ---- script side ----
    class CompItem {
      constructor(def) {
        this.id = def.id;
        this.name = def.name || 'Comp';
        this.list = [];
        for (const l of def.layers || [])
          this.list.push(new Layer(l, this));
        this.nextLayerId = Math.max(0, ...this.list.map((l) => l.id)) + 1;
        const comp = this;
        this.layers = {
          addNull() { return comp.addNull(); },
        };
      }
      get numLayers() { return this.list.length; }
      layer(i) {
        if (typeof i !== 'number' || i < 1 || i > this.list.length || Math.floor(i) !== i)
          throw new Error('layer index out of range');
        return this.list[i - 1].script;
      }
      addNull() {
        const layer = new Layer({name: 'Null ' + this.nextLayerId, id: this.nextLayerId++, isNull: true}, this);
        this.list.unshift(layer);
        world.record('addNull', layer);
        return layer.script;
      }
    }
    this.CompItem = CompItem;

    class Layer {
      constructor(def, comp) {
        this.comp = comp;
        this.id = def.id || 0;
        this.nameText = def.name === undefined ? '' : def.name;
        this.locked = !!def.locked;
        this.threeD = !!def.threeD;
        this.selected = !!def.selected;
        this.comment = def.comment || '';
        this.isNull = !!def.isNull;
        this.effects = (def.effects || []).map((e) => new Effect(e));
        this.script = world.scriptLayer(this);
      }
      get index() { return this.comp.list.indexOf(this) + 1; }
    }
    this.Layer = Layer;

    this.comps = (project.comps || []).map((c) => new CompItem(c));
    this.others = (project.items || []).map((i) => ({id: i.id, name: i.name || 'Footage'}));
    this.app = {
      project: {
        itemByID(id) {
          return world.comps.find((c) => c.id === id) || world.others.find((i) => i.id === id) || null;
        },
      },
      beginUndoGroup(name) {
        world.undo.push(String(name));
        world.rec.events.push(['begin', String(name)]);
      },
      endUndoGroup() {
        world.rec.events.push(['end', world.undo.pop() || null]);
      },
      scheduleTask(text, delay, repeat) {
        world.rec.tasks.push([text, delay, repeat]);
        world.pending.push(text);
        return world.rec.tasks.length;
      },
    };
    this.pending = [];
    this.sentinel = () => { world.rec.sentinel++; };
    const sandbox = {
      app: this.app,
      CompItem,
      alert: (text) => { world.rec.alerts.push(String(text)); },
      x: this.sentinel,
    };
    sandbox.$ = {global: sandbox};
    sandbox.x = this.sentinel;
    this.scriptContext = vm.createContext(sandbox);
    vm.runInContext('$.global.x = x;', this.scriptContext);
  }

  // An event with the innermost undo group open at the time (null: none).
  record(what, layer, extra) {
    const event = [what, layer ? layer.nameText : null, this.undo.length ? this.undo[this.undo.length - 1] : null];
    if (extra !== undefined)
      event.push(extra);
    this.rec.events.push(event);
  }

  comp(id) { return this.comps.find((c) => c.id === id) || null; }

  scriptLayer(layer) {
    const world = this;
    const effectsGroup = {
      get numProperties() { return layer.effects.length; },
      property(key) {
        const e = typeof key === 'number' ? layer.effects[key - 1]
                                          : layer.effects.find((x) => x.matchName === key || x.name === key);
        return e ? world.scriptEffect(layer, e) : null;
      },
    };
    return {
      get name() { return layer.nameText; },
      set name(v) { layer.nameText = String(v); world.record('name', layer); },
      get index() { return layer.index; },
      get id() { return layer.id; },
      get selected() { return layer.selected; },
      set selected(v) { layer.selected = !!v; world.record(v ? 'select' : 'deselect', layer); },
      get comment() { return layer.comment; },
      set comment(v) { layer.comment = String(v); world.record('comment', layer); },
      property(key) { return key === PARADE || key === 'Effects' ? effectsGroup : null; },
    };
  }

  scriptEffect(layer, effect) {
    const world = this;
    return {
      get matchName() { return effect.matchName; },
      get name() { return effect.name; },
      get numProperties() { return effect.params.length; },
      property(key) {
        const p = effect.find(key);
        return p ? world.scriptParam(layer, effect, p) : null;
      },
    };
  }

  scriptParam(layer, effect, param) {
    const world = this;
    return {
      get name() { return param.name; },
      get matchName() { return param.matchName; },
      get value() { return param.value; },
      get canSetExpression() { return param.canSet; },
      get expression() { return param.expressionText; },
      set expression(text) {
        if (!param.canSet || param.failSet)
          throw new Error('cannot set the expression of ' + param.name);
        param.expressionText = String(text);
        param.enabled = param.expressionText !== '';
        world.record('expression', layer, param.matchName);
      },
      get expressionEnabled() { return param.enabled; },
      set expressionEnabled(v) {
        param.enabled = !!v;
        world.record(v ? 'enable' : 'disable', layer, param.matchName);
      },
      setValue(v) {
        param.value = v;
        world.record('setValue', layer, param.matchName);
      },
    };
  }

  // Runs a script text, then every task it scheduled (the host runs them
  // later, on its own; here right away, in order).
  runScript(text) {
    this.run(text);
    for (let i = 0; i < 100 && this.pending.length; ++i)
      this.run(this.pending.shift());
  }

  run(text) {
    try {
      vm.runInContext(text, this.scriptContext);
    } catch (e) {
      this.rec.errors.push(String(e && e.message !== undefined ? e.message : e));
    }
    if (this.undo.length) {
      this.rec.errors.push('undo group left open: ' + this.undo.join(', '));
      this.undo = [];
    }
  }

  // ---- expression side ----

  exprLayer(layer) {
    const world = this;
    const f = function (key) {
      if (key === PARADE || key === 'Effects')
        return world.exprEffects(layer);
      throw new Error('no property ' + key);
    };
    Object.defineProperty(f, 'name', {get: () => layer.nameText});
    Object.defineProperty(f, 'index', {get: () => layer.index});
    f.effect = (key) => world.exprEffects(layer)(key);
    return f;
  }

  exprEffects(layer) {
    const world = this;
    return function (key) {
      let e;
      if (typeof key === 'number')
        e = layer.effects[key - 1];
      else
        e = layer.effects.find((x) => x.matchName === key && !x.hideMatchName) ||
            layer.effects.find((x) => x.name === key);
      if (!e)
        throw new Error('no effect ' + key);
      return world.exprEffect(e);
    };
  }

  exprEffect(effect) {
    const f = function (key) {
      const p = effect.find(key);
      if (!p)
        throw new Error('no parameter ' + key);
      return {value: p.value};
    };
    Object.defineProperty(f, 'name', {get: () => effect.name});
    return f;
  }

  exprComp(comp) {
    const world = this;
    return {
      get numLayers() { return comp.list.length; },
      get name() { return comp.name; },
      layer(key) {
        world.rec.lookups.push(key);
        let layer;
        if (typeof key === 'number')
          layer = Number.isInteger(key) ? comp.list[key - 1] : undefined;
        else
          layer = comp.list.find((l) => l.nameText === key);
        if (!layer)
          throw new Error('no layer ' + key);
        return world.exprLayer(layer);
      },
    };
  }

  // The value of a text evaluated as the expression of `value` on `layer`.
  evaluateText(layer, text, value) {
    const sandbox = {
      thisComp: this.exprComp(layer.comp),
      thisLayer: this.exprLayer(layer),
      index: layer.index,
      value,
      x: this.sentinel,
      $: {global: {x: this.sentinel}},
    };
    sandbox.effect = sandbox.thisLayer.effect;
    return vm.runInNewContext(text, sandbox);
  }

  // A parameter's value: its expression's when one is on, else its own.
  evaluate(layer, effectKey, paramKey) {
    const effect = typeof effectKey === 'number' ? layer.effects[effectKey - 1]
                                                 : layer.effects.find((e) => e.matchName === effectKey);
    const param = effect ? effect.find(paramKey) : null;
    if (!param)
      throw new Error('no parameter ' + paramKey);
    return param.enabled && param.expressionText ? this.evaluateText(layer, param.expressionText, param.value)
                                                 : param.value;
  }
}

module.exports = {World};
