// A small model of the host's scripting object model, for running the
// plug-ins' generated scripts and expressions in Node.js.
//
// Script side: app.project.itemByID, CompItem (layer, layerByID,
// layers.addNull), layers (name, selected, locked, comment, threeDLayer,
// parent, moveBefore, moveToBeginning, remove, transform properties), effects
// by name or match name (addProperty of an installed one) and their
// parameters (setValue, expressions), undo groups, app.scheduleTask,
// $.global and alert. Expression side: thisComp.layer by name or index
// (throwing when missing), callable layers and effects, effect(name), index,
// value, toWorld and anchorPoint; an expression's value is its completion
// value.
//
// Layers move in 2D with a z offset: a point p goes to the parent's space as
// R(rotation) S(scale) (p - anchor) + position, then through the parents.
// Setting a parent keeps the layer where it is in the world, as the host
// does.
//
// The project, as JSON:
//   comps: [{id, name, layers: [layer, ...]}]        top layer first
//     layer: {name, id, locked, threeD, selected, comment, position, anchor,
//             rotation, scale, effects: [effect, ...]}
//     effect: {name, matchName, hideMatchName, params: [param, ...]}
//     param: {name, matchName, value, expression, expressionEnabled,
//             canSetExpression, failSet}
//   items: [{id}]                    project items that are not comps
//   installed: [matchName, ...]      what addProperty can add, from
//   templates: {matchName: effect}
//   addPropertyFails: 'throw' | 'null', addNullFails, noLayerByID
//
// Everything that changes the project or talks to the user is recorded in
// `rec`, together with the undo group it happened in, so that a test can
// read back what a script did. This is not the host: it models only what
// the plug-ins' texts touch.
'use strict';

const vm = require('vm');

const PARADE = 'ADBE Effect Parade';

// A 3-vector from a 2- or 3-element array (missing entries `fill`, z 0 for a
// 2-element scale too).
function vector3(v, fill) {
  const a = Array.isArray(v) ? v : [];
  return [a[0] === undefined ? fill : a[0], a[1] === undefined ? fill : a[1], a[2] === undefined ? fill : a[2]];
}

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
    this.addNullFails = !!project.addNullFails;  // layers.addNull throws
    this.noLayerByID = !!project.noLayerByID;    // CompItem has no layerByID
    this.internal = new Map();                   // script layer object -> Layer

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
        if (!world.noLayerByID) {
          this.layerByID = (id) => {
            const l = comp.list.find((x) => x.id === id);
            return l ? l.script : null;
          };
        }
      }
      get numLayers() { return this.list.length; }
      layer(i) {
        if (typeof i !== 'number' || i < 1 || i > this.list.length || Math.floor(i) !== i)
          throw new Error('layer index out of range');
        return this.list[i - 1].script;
      }
      addNull() {
        if (world.addNullFails)
          throw new Error('cannot add a layer');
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
        this.position = vector3(def.position, 0);
        this.anchor = vector3(def.anchor, 0);
        this.rotation = def.rotation || 0;
        this.scale = vector3(def.scale, 100);
        this.orientation = [0, 0, 0];
        this.xRotation = 0;
        this.yRotation = 0;
        this.parent = null;
        this.script = world.scriptLayer(this);
        world.internal.set(this.script, this);
      }
      get index() { return this.comp.list.indexOf(this) + 1; }
      // A point of this layer in its parent's space, then in the world.
      toParent(p) {
        const x = (p[0] - this.anchor[0]) * this.scale[0] / 100, y = (p[1] - this.anchor[1]) * this.scale[1] / 100;
        const r = this.rotation * Math.PI / 180;
        return [Math.cos(r) * x - Math.sin(r) * y + this.position[0], Math.sin(r) * x + Math.cos(r) * y +
                this.position[1], ((p[2] || 0) - this.anchor[2]) * this.scale[2] / 100 + this.position[2]];
      }
      toWorld(p) { const q = this.toParent(p); return this.parent ? this.parent.toWorld(q) : q; }
      fromWorld(w) {
        const v = this.parent ? this.parent.fromWorld(w) : w;
        const r = -this.rotation * Math.PI / 180, dx = v[0] - this.position[0], dy = v[1] - this.position[1];
        return [(Math.cos(r) * dx - Math.sin(r) * dy) * 100 / this.scale[0] + this.anchor[0],
                (Math.sin(r) * dx + Math.cos(r) * dy) * 100 / this.scale[1] + this.anchor[1],
                (v[2] - this.position[2]) * 100 / this.scale[2] + this.anchor[2]];
      }
      worldRotation() { return this.rotation + (this.parent ? this.parent.worldRotation() : 0); }
      worldScale() {
        const p = this.parent ? this.parent.worldScale() : [100, 100, 100];
        return this.scale.map((s, i) => s * p[i] / 100);
      }
      // Parenting keeps the layer where it is in the world.
      setParent(parent) {
        const w = this.toWorld(this.anchor), r = this.worldRotation(), s = this.worldScale();
        this.parent = parent;
        this.position = parent ? parent.fromWorld(w) : w;
        this.rotation = r - (parent ? parent.worldRotation() : 0);
        const ps = parent ? parent.worldScale() : [100, 100, 100];
        this.scale = s.map((v, i) => v * 100 / ps[i]);
      }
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
      // An installed effect is added from its template; any other match
      // name throws or gives null, as the project says.
      addProperty(matchName) {
        if (!world.installed.includes(matchName)) {
          if (world.addPropertyFails === 'null')
            return null;
          throw new Error('no effect ' + matchName);
        }
        const template = world.templates[matchName] || {matchName, params: []};
        const effect = new Effect(JSON.parse(JSON.stringify(template)));
        layer.effects.push(effect);
        world.record('addProperty', layer, matchName);
        return world.scriptEffect(layer, effect);
      },
    };
    // Changing a locked layer throws, as in the host.
    const change = (what, extra) => {
      if (layer.locked)
        throw new Error('the layer ' + layer.nameText + ' is locked');
      world.record(what, layer, extra);
    };
    const transformProperty = (field, what) => ({
      get value() { return layer[field]; },
      setValue(v) {
        change(what, v);
        layer[field] = Array.isArray(v) ? vector3(v, field === 'scale' ? 100 : 0) : v;
      },
    });
    return {
      get name() { return layer.nameText; },
      set name(v) { change('name'); layer.nameText = String(v); },
      get index() { return layer.index; },
      get id() { return layer.id; },
      get selected() { return layer.selected; },
      set selected(v) { layer.selected = !!v; world.record(v ? 'select' : 'deselect', layer); },
      get comment() { return layer.comment; },
      set comment(v) { change('comment'); layer.comment = String(v); },
      get locked() { return layer.locked; },
      set locked(v) { layer.locked = !!v; world.record('locked', layer, !!v); },
      get threeDLayer() { return layer.threeD; },
      set threeDLayer(v) { change('threeD', !!v); layer.threeD = !!v; },
      get parent() { return layer.parent ? layer.parent.script : null; },
      set parent(p) {
        const target = p ? world.internal.get(p) : null;
        if (p && !target)
          throw new Error('not a layer');
        change('parent', target ? target.nameText : null);
        layer.setParent(target);
      },
      moveToBeginning() {
        change('moveToBeginning');
        const list = layer.comp.list;
        list.splice(list.indexOf(layer), 1);
        list.unshift(layer);
      },
      remove() {
        change('remove');
        const list = layer.comp.list;
        list.splice(list.indexOf(layer), 1);
      },
      moveBefore(other) {
        const target = world.internal.get(other);
        if (!target || target === layer)
          throw new Error('cannot move there');
        change('moveBefore', target.nameText);
        const list = layer.comp.list;
        list.splice(list.indexOf(layer), 1);
        list.splice(list.indexOf(target), 0, layer);
      },
      transform: {
        position: transformProperty('position', 'position'),
        rotation: transformProperty('rotation', 'rotation'),
        scale: transformProperty('scale', 'scale'),
        orientation: transformProperty('orientation', 'orientation'),
        xRotation: transformProperty('xRotation', 'xRotation'),
        yRotation: transformProperty('yRotation', 'yRotation'),
      },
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
    const dims = () => (layer.threeD ? 3 : 2);
    Object.defineProperty(f, 'name', {get: () => layer.nameText});
    Object.defineProperty(f, 'index', {get: () => layer.index});
    Object.defineProperty(f, 'anchorPoint', {get: () => layer.anchor.slice(0, dims())});
    f.effect = (key) => world.exprEffects(layer)(key);
    f.toWorld = (p) => layer.toWorld([p[0], p[1], p[2] || 0]).slice(0, dims());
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
